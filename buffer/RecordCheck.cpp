#include "buffer/RecordCheck.h"

#include <KQCommon/platform/WinError.h>

#include <cstddef>
#include <cstdint>

namespace kq_buffer {
namespace {

bool Addressable(const KQBuffer& b) {
  if (b.m_nWidth < 0 || b.m_nHeight < 0 || b.m_nPitch < b.m_nWidth) return false;
  // Below 2^62, so the product cannot wrap; its bytes must fit a pointer difference and must not
  // run past the end of the address space.
  const uint64_t pixels = static_cast<uint64_t>(b.m_nPitch) * static_cast<uint64_t>(b.m_nHeight);
  constexpr uint64_t kMaxPixels = static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(DWORD);
  if (pixels > kMaxPixels) return false;
  const uintptr_t start = reinterpret_cast<uintptr_t>(b.m_pBits);
  return pixels * sizeof(DWORD) <= UINTPTR_MAX - start;
}

}  // namespace

bool AcceptsRecords(std::initializer_list<const KQBuffer*> records) {
  for (const KQBuffer* record : records) {
    if (record && !Addressable(*record)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
  }
  return true;
}

}  // namespace kq_buffer
