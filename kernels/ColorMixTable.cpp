// The colour-mix table: for every pair of alphas, the combined alpha of the "over" rule and the
// share of the top colour in the result (kernels/ColorMixEntry.h), so that a blend costs one
// table read instead of a division.
#include <KQCommon/kernels/KQKernels.h>
#include <KQCommon/platform/Memory.h>

#include <cfenv>
#include <mutex>

#include "kernels/ColorMixEntry.h"
#include "kernels/ColorMixTable.h"
#include "kernels/PixelMath.h"

KQ_API DWORD* lpdwColorMixCalTable = nullptr;

namespace {

// Serialises building and releasing; the kernels only take it when the table is missing.
std::mutex g_tableLock;

}  // namespace

const DWORD* kq_kernels::BuildColorMixTable() {
  const std::lock_guard<std::mutex> lock(g_tableLock);
  if (DWORD* built = __atomic_load_n(&lpdwColorMixCalTable, __ATOMIC_ACQUIRE)) return built;
  DWORD* table = KQAllocArray<DWORD>(65536);
  // The entries are defined with rounding to nearest, whatever rounding the host has set.
  const int rounding = std::fegetround();
  std::fesetround(FE_TONEAREST);
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) table[i * 256 + j] = kq_kernels::ColorMixEntry(i, j);
  std::fesetround(rounding);
  __atomic_store_n(&lpdwColorMixCalTable, table, __ATOMIC_RELEASE);
  return table;
}

void InitColorMixTable() { kq_kernels::BuildColorMixTable(); }

// The next blend after a release builds the table again. A release is the host's shut-down step,
// after its last blend: a blend running on another thread meanwhile may still read the table.
void ReleaseColorMixTable() {
  const std::lock_guard<std::mutex> lock(g_tableLock);
  KQFreeArray(__atomic_exchange_n(&lpdwColorMixCalTable, nullptr, __ATOMIC_ACQ_REL));
}

DWORD MMX_FastColorMix(DWORD bottom, DWORD top) {
  using namespace kq_kernels;
  if (top >= 0xFF000000u) return top;
  if (top <= kColourMask) return bottom;
  if (bottom <= kColourMask) return top;
  const DWORD topAlpha = AlphaOf(top);
  const DWORD entry = bottom >= 0xFF000000u
                          ? OpaqueBottomEntry(topAlpha)
                          : ColorMixTable()[AlphaOf(bottom) * 256 + topAlpha];
  return MixByEntry(bottom, top, entry);
}
