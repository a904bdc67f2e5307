// The colour-mix table: for every pair of alphas, the combined alpha of the "over" rule and the
// share of the top colour in the result (kernels/ColorMixEntry.h), so that a blend costs one
// table read instead of a division.
#include <KQCommon/kernels/KQKernels.h>
#include <KQCommon/platform/Memory.h>

#include <cfenv>

#include "kernels/ColorMixEntry.h"
#include "kernels/PixelMath.h"

KQ_API DWORD* lpdwColorMixCalTable = nullptr;

void InitColorMixTable() {
  if (lpdwColorMixCalTable) return;
  DWORD* table = KQAllocArray<DWORD>(65536);
  // The entries are defined with rounding to nearest, whatever rounding the host has set.
  const int rounding = std::fegetround();
  std::fesetround(FE_TONEAREST);
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) table[i * 256 + j] = kq_kernels::ColorMixEntry(i, j);
  std::fesetround(rounding);
  lpdwColorMixCalTable = table;
}

void ReleaseColorMixTable() {
  if (!lpdwColorMixCalTable) return;
  KQFreeArray(lpdwColorMixCalTable);
  lpdwColorMixCalTable = nullptr;
}

DWORD MMX_FastColorMix(DWORD bottom, DWORD top) {
  using namespace kq_kernels;
  if (top >= 0xFF000000u) return top;
  if (top <= kColourMask) return bottom;
  if (bottom <= kColourMask) return top;
  const DWORD topAlpha = AlphaOf(top);
  const DWORD entry = bottom >= 0xFF000000u
                          ? OpaqueBottomEntry(topAlpha)
                          : lpdwColorMixCalTable[AlphaOf(bottom) * 256 + topAlpha];
  return MixByEntry(bottom, top, entry);
}
