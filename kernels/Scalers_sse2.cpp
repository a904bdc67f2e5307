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

// N bilinear pixels: per byte, the pair of each line by w, then the two lines by the lower weight
// (weights pair up to 255 against a division by 256; the products stay below 65,536).
R BilinearPixels(const DWORD* upper, const DWORD* lower, const DWORD* table, R lowerWeight,
                 R upperWeight) {
  const R entries = Load(table);
  const R index = _mm_srli_epi32(_mm_and_si128(entries, Set1(0xFFFFu)), 2);
  const R w = _mm_and_si128(_mm_srli_epi32(entries, 16), Set1(0xFFu));
  // A neighbour of weight 0 is not read: it may lie outside a one-pixel source.
  const R nextIndex =
      _mm_add_epi32(index, _mm_andnot_si128(_mm_cmpeq_epi32(w, _mm_setzero_si128()), Set1(1)));
  const R p0 = Gather(upper, index), p1 = Gather(upper, nextIndex);
  const R q0 = Gather(lower, index), q1 = Gather(lower, nextIndex);
  const R w16 = _mm_or_si128(w, _mm_slli_epi32(w, 16));
  const R wLo = _mm_unpacklo_epi32(w16, w16), wHi = _mm_unpackhi_epi32(w16, w16);
  const R full = Set1(0x00FF00FFu);
  const R iwLo = _mm_sub_epi16(full, wLo), iwHi = _mm_sub_epi16(full, wHi);
  const R zero = _mm_setzero_si128();
  auto pair = [](R a, R b, R ia, R wb) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, ia), _mm_mullo_epi16(b, wb)), 8);
  };
  auto lines = [&](R top, R bottom) {
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(top, upperWeight), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(bottom, lowerWeight), 8));
  };
  const R lo = lines(pair(_mm_unpacklo_epi8(p0, zero), _mm_unpacklo_epi8(p1, zero), iwLo, wLo),
                     pair(_mm_unpacklo_epi8(q0, zero), _mm_unpacklo_epi8(q1, zero), iwLo, wLo));
  const R hi = lines(pair(_mm_unpackhi_epi8(p0, zero), _mm_unpackhi_epi8(p1, zero), iwHi, wHi),
                     pair(_mm_unpackhi_epi8(q0, zero), _mm_unpackhi_epi8(q1, zero), iwHi, wHi));
  return _mm_packus_epi16(lo, hi);
}

template <bool kFade>
void Bilinear(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch, int count,
              DWORD lowerWeight, int fade) {
  const DWORD wv = lowerWeight & 0xFFu;
  // A lower line of weight 0 is not read either: it may lie below a one-line source.
  const DWORD* lower = wv ? upper + pitch : upper;
  const R lowerWeights = Set1(wv * 0x00010001u);
  const R upperWeights = Set1((255 - wv) * 0x00010001u);
  const R fade16 = Fade16(fade);
  int j = 0;
  for (; j + N <= count; j += N) {
    const R pixels = BilinearPixels(upper, lower, table + j, lowerWeights, upperWeights);
    Store(destination + j, kFade ? FadePixels(pixels, fade16) : pixels);
  }
  if (j == count) return;
  if (kFade)
    kReferenceKernels.bilinearScaleFade(destination + j, upper, table + j, pitch, count - j,
                                        lowerWeight, fade);
  else
    kReferenceKernels.bilinearScale(destination + j, upper, table + j, pitch, count - j,
                                    lowerWeight);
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

}  // namespace sse2
}  // namespace kq_kernels
