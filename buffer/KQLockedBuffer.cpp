#include <KQCommon/buffer/KQLockedBuffer.h>
#include <KQCommon/platform/Memory.h>

#include "buffer/RecordCheck.h"
#include "kernels/Kernels.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

namespace {

// Enters the guard's section once more for one record operation and leaves it again, also when
// the operation raises; a guard that holds nothing works without a lock.
class ReEntry {
 public:
  explicit ReEntry(CCriticalSection* lock) : m_lock(lock) {
    if (m_lock) m_lock->Lock();
  }
  ~ReEntry() {
    if (m_lock) m_lock->Unlock();
  }
  ReEntry(const ReEntry&) = delete;
  ReEntry& operator=(const ReEntry&) = delete;

 private:
  CCriticalSection* m_lock;
};

}  // namespace

KQCSLockedBuffer::KQCSLockedBuffer(KQBuffer* buffer, CCriticalSection* lock, int tryOnly)
    : m_pBuffer(buffer), m_pLock(nullptr) {
  SetLock(lock, tryOnly);
}

KQCSLockedBuffer::KQCSLockedBuffer(const KQCSLockedBuffer& other)
    : m_pBuffer(other.m_pBuffer), m_pLock(nullptr) {
  SetLock(other.m_pLock, 0);
}

KQCSLockedBuffer& KQCSLockedBuffer::operator=(const KQCSLockedBuffer& other) {
  if (this != &other) SetData(other.m_pBuffer, other.m_pLock, 0);
  return *this;
}

KQCSLockedBuffer::~KQCSLockedBuffer() {
  if (m_pLock) m_pLock->Unlock();
}

int KQCSLockedBuffer::SetLock(CCriticalSection* lock, int tryOnly) {
  if (m_pLock) {
    m_pLock->Unlock();
    m_pLock = nullptr;
  }
  if (!lock) return 1;
  if (tryOnly) {
    if (!TryEnterCriticalSection(&lock->m_sect)) return 0;
  } else {
    lock->Lock();  // may raise CMemoryException; the guard then holds nothing
  }
  m_pLock = lock;
  return 1;
}

int KQCSLockedBuffer::SetData(KQBuffer* buffer, CCriticalSection* lock, int tryOnly) {
  m_pBuffer = buffer;
  return SetLock(lock, tryOnly);
}

void KQCSLockedBuffer::SetBuffer(KQBuffer* buffer) { m_pBuffer = buffer; }

void KQCSLockedBuffer::TransInnerBuffer(KQBuffer* other) {
  if (!m_pBuffer || !other) return;
  ReEntry inside(m_pLock);
  std::swap(m_pBuffer->m_nWidth, other->m_nWidth);
  std::swap(m_pBuffer->m_nHeight, other->m_nHeight);
  std::swap(m_pBuffer->m_nPitch, other->m_nPitch);
  std::swap(m_pBuffer->m_pBits, other->m_pBits);
}

KQCSLockedBuffer& KQCSLockedBuffer::operator=(const KQBuffer& source) {
  if (!m_pBuffer) return *this;
  ReEntry inside(m_pLock);
  KQBuffer& target = *m_pBuffer;
  if (&target == &source || target.m_pBits == source.m_pBits) return *this;
  // The copy takes both records' rows as one block of width x height pixels.
  if (!kq_buffer::AcceptsRecords({&target, &source})) return *this;
  if (target.m_nWidth != source.m_nWidth || target.m_nHeight != source.m_nHeight)
    target.Reallocate(source.m_nWidth, source.m_nHeight);
  if (source.m_nWidth <= 0 || source.m_nHeight <= 0) return *this;
  // One contiguous block, which may hold more than INT_MAX pixels: copied in pieces the 32-bit
  // count of dmemcpy can take.
  int64_t left = static_cast<int64_t>(source.m_nWidth) * source.m_nHeight;
  DWORD* to = target.m_pBits;
  const DWORD* from = source.m_pBits;
  while (left > 0) {
    const int piece = static_cast<int>(std::min<int64_t>(left, INT_MAX));
    dmemcpy(to, from, piece);
    to += piece;
    from += piece;
    left -= piece;
  }
  return *this;
}

void KQCSLockedBuffer::ChangeInnerData(DWORD* bits, int width, int height) {
  if (!m_pBuffer) return;
  ReEntry inside(m_pLock);
  KQBuffer& b = *m_pBuffer;
  // Handing the record the memory it already has must not release that memory.
  if (b.m_pBits != bits) KQFreeArray(b.m_pBits);
  b.m_nReserved = 1;
  b.m_dwFlags = 0;
  b.m_nWidth = b.m_nPitch = width;
  b.m_nHeight = height;
  b.m_pBits = bits;
}
