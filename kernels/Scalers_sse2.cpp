// The row scalers on 128-bit SSE2 registers, four pixels a step; the pixels after the last full
// step go to the reference scalers.
#include <emmintrin.h>

#include "kernels/KernelSet.h"
#include "kernels/VectorScalers.h"

namespace kq_kernels {
namespace sse2 {
namespace {

using R = __m128i;
constexpr int N = 4;

R Load(const DWORD* p) { return _mm_loadu_si128(reinterpret_cast<const R*>(p)); }
void Store(DWORD* p, R v) { _mm_storeu_si128(reinterpret_cast<R*>(p), v); }
R Set1(DWORD v) { return _mm_set1_epi32(static_cast<int>(v)); }

R Gather(const DWORD* base, R index) {
  alignas(16) DWORD i[4];
  _mm_store_si128(reinterpret_cast<R*>(i), index);
  return _mm_setr_epi32(static_cast<int>(base[i[0]]), static_cast<int>(base[i[1]]),
                        static_cast<int>(base[i[2]]), static_cast<int>(base[i[3]]));
}

// The alpha of each pixel becomes bits 8-15 of alpha x fade: a 16-bit multiply by the fade's low
// 16 bits yields them.
R FadePixels(R pixels, R fade16) {
  const R alpha = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(pixels, 24), fade16), 8);
  return _mm_or_si128(_mm_and_si128(pixels, Set1(0x00FFFFFFu)), _mm_slli_epi32(alpha, 24));
}
R Fade16(int fade) { return Set1(static_cast<DWORD>(fade) & 0xFFFFu); }

R NearestPixels(const DWORD* line, const DWORD* table) {
  return Gather(line, _mm_srli_epi32(_mm_and_si128(Load(table), Set1(0xFFFFu)), 2));
}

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
  return _mm_and_si128(sum, Set1(0xFF00FF00u));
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

// Groups of N pixels from j on while every pixel's neighbour lies in the readable part; returns
// the index of the first group left undone. kHorizontal: the first pass alone (one line, each
// value times 256 / 256).
template <bool kTwoLines, bool kFade, bool kHorizontal = false>
int BilinearGroups(DWORD* destination, const DWORD* upper, const DWORD* lower, const DWORD* table,
                   int j, int count, ReadablePart part, DWORD wv, int fade) {
  const R upperWeight = Set1(kHorizontal ? 0x01000100u : (255 - wv) * 0x00010001u);
  const R lowerWeight = Set1(wv * 0x00010001u);
  const R high = _mm_set1_epi32(part.high);
  const short f = static_cast<short>(fade);
  const R fadeWeights = _mm_setr_epi16(256, 256, 256, f, 256, 256, 256, f);
  for (; j + N <= count; j += N) {
    const R entries = Load(table + j);
    const R indexes = _mm_srli_epi32(_mm_and_si128(entries, Set1(0xFFFFu)), 2);
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(high, indexes))) != 0xF) break;
    int at[N];
    for (int lane = 0; lane < N; ++lane)
      at[lane] = static_cast<int>((table[j + lane] & 0xFFFFu) >> 2);
    const R w = _mm_and_si128(_mm_srli_epi32(entries, 16), Set1(0xFFu));
    const R w16 = _mm_or_si128(w, _mm_slli_epi32(w, 16));
    const Channels16 weight = {_mm_unpacklo_epi32(w16, w16), _mm_unpackhi_epi32(w16, w16)};
    const Channels16 inverse = {_mm_sub_epi16(Set1(0x00FF00FFu), weight.lo),
                                _mm_sub_epi16(Set1(0x00FF00FFu), weight.hi)};
    Channels16 out = LineValues(PixelPairs(upper, at), inverse, weight, upperWeight);
    if (kTwoLines) {
      const Channels16 bottom = LineValues(PixelPairs(lower, at), inverse, weight, lowerWeight);
      out = {_mm_add_epi16(out.lo, bottom.lo), _mm_add_epi16(out.hi, bottom.hi)};
    }
    if (kFade) {
      // The alpha lanes become bits 8-15 of alpha x fade; the colour lanes stay (x 256, / 256).
      out.lo = _mm_srli_epi16(_mm_mullo_epi16(out.lo, fadeWeights), 8);
      out.hi = _mm_srli_epi16(_mm_mullo_epi16(out.hi, fadeWeights), 8);
    }
    Store(destination + j, _mm_packus_epi16(out.lo, out.hi));
  }
  return j;
}

// Pixel reads: each pixel with its right neighbour in one 64-bit load, which may read a neighbour
// of weight 0 that the reference does not, but only within the readable part of the line
// (VectorScalers.h). A group that would reach beyond it, and the pixels after the last group, go
// to the reference, which reads only what it uses: no neighbour of weight 0 and no lower line of
// weight 0.
template <bool kTwoLines, bool kFade, bool kHorizontal = false>
void BilinearRow(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch, int count,
                 DWORD lowerWeight, int fade) {
  const ReadablePart part = ReadablePartOf(table, count, true);
  const DWORD wv = lowerWeight & 0xFFu;
  const DWORD* lower = kTwoLines ? upper + pitch : upper;
  for (int j = 0; j < count;) {
    j = BilinearGroups<kTwoLines, kFade, kHorizontal>(destination, upper, lower, table, j, count,
                                                      part, wv, fade);
    const int n = count - j < N ? count - j : N;
    if (n <= 0) break;
    if (kHorizontal)
      kReferenceKernels.horizontalScale(destination + j, upper, table + j, n);
    else if (kFade)
      kReferenceKernels.bilinearScaleFade(destination + j, upper, table + j, pitch, n, lowerWeight,
                                          fade);
    else
      kReferenceKernels.bilinearScale(destination + j, upper, table + j, pitch, n, lowerWeight);
    j += n;
  }
}

template <bool kFade>
void Bilinear(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch, int count,
              DWORD lowerWeight, int fade) {
  // A lower line of weight 0 is neither read nor worked out: it may lie below a one-line source.
  if (lowerWeight & 0xFFu)
    BilinearRow<true, kFade>(destination, upper, table, pitch, count, lowerWeight, fade);
  else
    BilinearRow<false, kFade>(destination, upper, table, pitch, count, lowerWeight, fade);
}

}  // namespace

void NearestScale(DWORD* destination, const DWORD* line, const DWORD* table, int count) {
  int j = 0;
  for (; j + N <= count; j += N) Store(destination + j, NearestPixels(line, table + j));
  if (j < count) kReferenceKernels.nearestScale(destination + j, line, table + j, count - j);
}

void NearestScaleFade(DWORD* destination, const DWORD* line, const DWORD* table, int count,
                      int fade) {
  const R fade16 = Fade16(fade);
  int j = 0;
  for (; j + N <= count; j += N)
    Store(destination + j, FadePixels(NearestPixels(line, table + j), fade16));
  if (j < count)
    kReferenceKernels.nearestScaleFade(destination + j, line, table + j, count - j, fade);
}

void BilinearScale(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch, int count,
                   DWORD lowerWeight) {
  Bilinear<false>(destination, upper, table, pitch, count, lowerWeight, 0);
}

void BilinearScaleFade(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch,
                       int count, DWORD lowerWeight, int fade) {
  Bilinear<true>(destination, upper, table, pitch, count, lowerWeight, fade);
}

void HorizontalScale(DWORD* destination, const DWORD* line, const DWORD* table, int count) {
  BilinearRow<false, false, true>(destination, line, table, 0, count, 0, 0);
}

}  // namespace sse2
}  // namespace kq_kernels
