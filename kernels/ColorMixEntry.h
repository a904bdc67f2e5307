// The colour-mix entry for a bottom (row) alpha i and a top (column) alpha j, in its two forms:
// the double-precision one that builds the table (ColorMixTable.cpp), and the single-precision
// one of the vector kernels, which work entries out rather than read them (a table read per pixel
// costs more). An entry holds the combined alpha A of the "over" rule in bytes 1 and 3 and the
// share W of the top colour in the result in bytes 0 and 2.
//
// Why the two agree. With N = 255 (i + j) - i j, the table's c is N / 65025 to double precision,
// so its A is N / 255 and its W is 65025 j / N, each rounded half up; the vector form works the
// same quotients out from N, exact in single precision.
// - A: N / 255 + 0.5 lies at least 0.5 / 255 from an integer, far beyond the rounding error of
//   either precision, so both truncate to the same integer.
// - W: 65025 j / N is one IEEE single-precision division of exact operands (65025 j < 2^24),
//   so it is the same on every processor. A quotient that is not exactly x.5 lies at least 1.2
//   units in the last place of single precision from x.5 (the nearest: bottom 197, top 59), so
//   no rounding of the division, and none of the double evaluation, takes it across or onto
//   x.5. The thirteen exact ties are exact in single precision too and round up in both forms,
//   except 229.5 at bottom 68, top 180, where the table's c comes out a little above its true
//   value and its quotient a little below 229.5: the table holds 229, and the vector form
//   subtracts one there.
// Tests compare the two forms over all 65,536 pairs in every rounding mode the host may set
// (the table is built with rounding to nearest; the vector form converts by truncation).
//
// Internal linkage: each file compiles its own copy for its own instruction set.
#pragma once

#include <KQCommon/platform/WinTypes.h>

namespace kq_kernels {
namespace {

// Evaluated in double precision in exactly this order, with rounding to nearest: stored tables
// and callers depend on the rounding.
inline DWORD ColorMixEntry(int bottomAlpha, int topAlpha) {
  const double a = bottomAlpha / 255.0;
  const double bn = topAlpha / 255.0;
  const double c = (a + bn) - (a * bn);
  const DWORD alpha = static_cast<DWORD>(c * 255.0 + 0.5) & 0xFFu;
  const DWORD weight = alpha == 0 ? 0 : static_cast<DWORD>(topAlpha / c + 0.5) & 0xFFu;
  return alpha * 0x01000100u + weight * 0x00010001u;
}

// The entries of the vector form: W in both 16-bit halves of each lane, A in bits 24-31.
template <class V>
struct MixEntries {
  typename V::R weights;
  typename V::R alpha;
};

// ColorMixEntry(i, j) for the alphas i and j (0 to 255) of each lane of V. N = 255 (i + j) - i j
// and every product on the way stay below 2^24, so they are exact in single precision.
//
// kOver: the entries of the over rule. Its top pixel wins outright over a transparent bottom and
// where it is opaque itself, which are exactly the pairs whose quotient is 255 (65025 j = 255 N
// only for i = 0 or j = 255): W becomes 256 there, and the mix yields the top pixel itself, whose
// alpha A already is. A transparent top gives W = 0 and A = i, so the mix yields the bottom
// pixel itself. The over rule then needs no selection of its own.
template <class V, bool kOver = false>
inline MixEntries<V> ComputedEntries(typename V::R i, typename V::R j) {
  using R = typename V::R;
  const auto fi = V::ToFloat(i), fj = V::ToFloat(j);
  const auto nf = V::MulSubF(V::AddF(fi, fj), V::SetF(255.0f), V::MulF(fi, fj));
  const R a = V::TruncToInt(V::MulAddF(nf, V::SetF(1.0f / 255.0f), V::SetF(0.5f)));
  // N = 0 only for two transparent alphas: 0 / 1 then gives W = 0, as alpha 0 does in the table.
  const auto quotient = V::DivF(V::MulF(fj, V::SetF(65025.0f)), V::MaxF(nf, V::SetF(1.0f)));
  const R w = V::Add32(V::TruncToInt(V::AddF(quotient, V::SetF(0.5f))),
                       V::CmpEqF(quotient, V::SetF(229.5f)));  // -1 at the tie
  R weights = V::Duplicate16(w);
  if (kOver) weights = V::Sub16(weights, V::CmpEqF(quotient, V::SetF(255.0f)));
  return {weights, V::template Slli32<24>(a)};
}

}  // namespace
}  // namespace kq_kernels
