// The row scalers on 128-bit SSE2 registers, four pixels a step: the reads and the bilinear
// arithmetic of this instruction set, under the row walk of kernels/VectorScalers.inl.
#include "kernels/VectorScalers.h"
#include "kernels/Vector_sse2.h"

namespace kq_kernels {
namespace {

inline R PixelIndexes(R entries) { return V::Srli32<2>(V::And(entries, V::Set1(0xFFFFu))); }

// Each pixel read on its own: SSE2 has no gather.
struct NearestReader {
  NearestReader(const DWORD*, int) {}
  R operator()(const DWORD* line, const DWORD* entries) const {
    alignas(16) DWORD i[4];
    _mm_store_si128(reinterpret_cast<R*>(i), PixelIndexes(V::Load(entries)));
    return _mm_setr_epi32(static_cast<int>(line[i[0]]), static_cast<int>(line[i[1]]),
                          static_cast<int>(line[i[2]]), static_cast<int>(line[i[3]]));
  }
};

// The pixels at[0..3] and their right neighbours, each pair from one 64-bit load: the pixels in
// `left`, the neighbours in `right`, lanes in order.
struct Neighbours {
  R left, right;
};

inline Neighbours PixelPairs(const DWORD* line, const int* at) {
  auto pair = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const R*>(line + at[k])); };
  const __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(0), pair(1)));
  const __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(2), pair(3)));
  return {_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
          _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)))};
}

// The channels of pixels 0 and 1 (lo) or 2 and 3 (hi) in 16-bit lanes.
struct Channels16 {
  R lo, hi;
};

// Per channel pixel x (255 - w) + neighbour x w, at most 65,025, with its low byte cleared:
// 256 x the line's value.
inline R Horizontal(R pixels, R neighbours, R inverse, R weight) {
  const R sum =
      _mm_add_epi16(_mm_mullo_epi16(pixels, inverse), _mm_mullo_epi16(neighbours, weight));
  return _mm_and_si128(sum, V::Set1(0xFF00FF00u));
}

// One line's values of the four pixels, each times its line weight / 256, rounded down:
// (256 x value) x weight / 65536.
inline Channels16 LineValues(const Neighbours& p, const Channels16& inverse,
                             const Channels16& weight, R lineWeight) {
  const R zero = _mm_setzero_si128();
  const R lo = Horizontal(_mm_unpacklo_epi8(p.left, zero), _mm_unpacklo_epi8(p.right, zero),
                          inverse.lo, weight.lo);
  const R hi = Horizontal(_mm_unpackhi_epi8(p.left, zero), _mm_unpackhi_epi8(p.right, zero),
                          inverse.hi, weight.hi);
  return {_mm_mulhi_epu16(lo, lineWeight), _mm_mulhi_epu16(hi, lineWeight)};
}

// Each pixel with its right neighbour in one 64-bit load, which may read a neighbour of weight 0
// that the reference does not.
// The first pass alone needs nothing of its own: its weights are 256 and 0.
template <bool kTwoLines, bool kFade, bool /* kHorizontal */>
int BilinearGroups(DWORD* destination, const DWORD* table, int j, int count,
                   const ScaledLines<V>& lines, ReadablePart part, int fade) {
  const R upperWeight = lines.upperWeight, lowerWeight = lines.lowerWeight;
  const R high = V::Set1(static_cast<DWORD>(part.high));
  const short f = static_cast<short>(fade);
  const R fadeWeights = _mm_setr_epi16(256, 256, 256, f, 256, 256, 256, f);
  for (; j + N <= count; j += N) {
    const R entries = V::Load(table + j);
    const R indexes = PixelIndexes(entries);
    if (V::Mask(_mm_cmpgt_epi32(high, indexes)) != 0xF) break;
    int at[N];
    for (int lane = 0; lane < N; ++lane)
      at[lane] = static_cast<int>((table[j + lane] & 0xFFFFu) >> 2);
    const R w = _mm_and_si128(_mm_srli_epi32(entries, 16), V::Set1(0xFFu));
    const R w16 = V::Duplicate16(w);
    const Channels16 weight = {_mm_unpacklo_epi32(w16, w16), _mm_unpackhi_epi32(w16, w16)};
    const Channels16 inverse = {_mm_sub_epi16(V::Set1(0x00FF00FFu), weight.lo),
                                _mm_sub_epi16(V::Set1(0x00FF00FFu), weight.hi)};
    Channels16 out = LineValues(PixelPairs(lines.upper, at), inverse, weight, upperWeight);
    if (kTwoLines) {
      const Channels16 bottom =
          LineValues(PixelPairs(lines.lower, at), inverse, weight, lowerWeight);
      out = {_mm_add_epi16(out.lo, bottom.lo), _mm_add_epi16(out.hi, bottom.hi)};
    }
    if (kFade) {
      // The alpha lanes become bits 8-15 of alpha x fade; the colour lanes stay (x 256, / 256).
      out.lo = _mm_srli_epi16(_mm_mullo_epi16(out.lo, fadeWeights), 8);
      out.hi = _mm_srli_epi16(_mm_mullo_epi16(out.hi, fadeWeights), 8);
    }
    V::Store(destination + j, _mm_packus_epi16(out.lo, out.hi));
  }
  return j;
}

}  // namespace
}  // namespace kq_kernels

#define KQ_FORM _SSE2
#include "kernels/VectorScalers.inl"
