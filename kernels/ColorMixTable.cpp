// The colour-mix table: for every pair of alphas, the combined alpha of the "over" rule and the
// share of the top colour in the result, so that a blend costs one table read instead of a division.
#include "kernels/PixelMath.h"
#include <KQCommon/platform/Memory.h>

#include <KQCommon/kernels/KQKernels.h>

#include <cfenv>

KQ_API DWORD* lpdwColorMixCalTable = nullptr;

namespace {

// Evaluated in double precision in exactly this order: stored tables and callers depend on the
// rounding (bottom 68, top 180 holds 229 where the exact quotient is the tie 229.5).
DWORD ColorMixEntry(int bottomAlpha, int topAlpha) {
  const double a = bottomAlpha / 255.0;
  const double bn = topAlpha / 255.0;
  const double c = (a + bn) - (a * bn);
  const DWORD alpha = static_cast<DWORD>(c * 255.0 + 0.5) & 0xFFu;
  const DWORD weight = alpha == 0 ? 0 : static_cast<DWORD>(topAlpha / c + 0.5) & 0xFFu;
  return alpha * 0x01000100u + weight * 0x00010001u;
}

}  // namespace

void InitColorMixTable() {
  if (lpdwColorMixCalTable) return;
  DWORD* table = KQAllocArray<DWORD>(65536);
  // The entries are defined with rounding to nearest, whatever rounding the host has set.
  const int rounding = std::fegetround();
  std::fesetround(FE_TONEAREST);
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) table[i * 256 + j] = ColorMixEntry(i, j);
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
  const DWORD entry = bottom >= 0xFF000000u ? OpaqueBottomEntry(topAlpha)
                                            : lpdwColorMixCalTable[AlphaOf(bottom) * 256 + topAlpha];
  return MixByEntry(bottom, top, entry);
}
