// The row scalers on 256-bit AVX2 registers, eight pixels a step: the reads and the bilinear
// arithmetic of this instruction set, under the row walk of kernels/VectorScalers.inl.
//
// Pixel reads. A group of eight destination pixels whose source pixels (and, for the bilinear
// scaler, their right neighbours) lie within eight adjacent pixels (every enlargement) reads them
// with one load per line and picks each lane's pixels with permutes. Other groups read each
// pixel with the processor's gather (nearest), or with its right neighbour in one 64-bit load
// (bilinear).
#include <algorithm>

#include "kernels/VectorScalers.h"
#include "kernels/Vector_avx2.h"

namespace kq_kernels {
namespace {

// The same 16 bytes in both 128-bit halves.
R Bytes(char b0, char b1, char b2, char b3, char b4, char b5, char b6, char b7, char b8, char b9,
        char b10, char b11, char b12, char b13, char b14, char b15) {
  return _mm256_setr_epi8(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15, b0,
                          b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15);
}
// The value, hidden from the optimiser: a constant made once before a loop then stays in a
// register (or a stack slot), where the compiler would otherwise build it anew on every pass
// through a loop that is short of registers, at two or three instructions each time.
R Opaque(R v) {
  __asm__("" : "+x"(v));
  return v;
}

inline int PixelIndex(DWORD entry) { return static_cast<int>((entry & 0xFFFFu) >> 2); }

// The constants of the bilinear loop.
struct BilinearConstants {
  R indexMask = Opaque(V::Set1(0xFFFFu));
  R one = Opaque(V::Set1(1));
  R notLane = Opaque(V::Set1(~7u));
  R signFlip = Opaque(V::Set1(0x80808080u));
  // Within each pair from one 64-bit load, pixel byte k and neighbour byte k side by side.
  R interleave = Opaque(Bytes(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15));
  // The weight byte of pixels 0 and 1, or 2 and 3, of each half, in every byte of its pixel.
  R weightLo = Opaque(Bytes(2, 2, 2, 2, 2, 2, 2, 2, 6, 6, 6, 6, 6, 6, 6, 6));
  R weightHi = Opaque(Bytes(10, 10, 10, 10, 10, 10, 10, 10, 14, 14, 14, 14, 14, 14, 14, 14));
  R complementLow = Opaque(V::Set1(0x00FF00FFu));
  R bias = Opaque(V::Set1(0x7F807F80u));
  R highBytes = Opaque(V::Set1(0xFF00FF00u));
};

// The pixels of a group and their right neighbours, as the 16-bit pairs (pixel byte, neighbour
// byte) of each channel, bytes less 128: `lo` for pixels 0, 1, 4, 5 and `hi` for pixels 2, 3, 6, 7
// (the order in which the 128-bit halves of AVX2 interleave and pack).
struct PairedBytes {
  R lo, hi;
};

// Pixel start + lane and its right neighbour for each lane of `lanes` (0 to 6), both from one
// load of the eight pixels from `start`.
inline PairedBytes FromWindow(const DWORD* line, int start, R lanes, R nextLanes,
                              const BilinearConstants& k) {
  const R window = _mm256_xor_si256(V::Load(line + start), k.signFlip);
  const R left = _mm256_permutevar8x32_epi32(window, lanes);
  const R right = _mm256_permutevar8x32_epi32(window, nextLanes);
  return {_mm256_unpacklo_epi8(left, right), _mm256_unpackhi_epi8(left, right)};
}

// Pixels a and b with their neighbours, each pair from one 64-bit load.
inline __m128i TwoPairs(const DWORD* line, int a, int b) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + a)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + b)));
}

// The pixels at[0..7] and their right neighbours.
inline PairedBytes FromPairs(const DWORD* line, const int* at, const BilinearConstants& k) {
  const R lo = _mm256_set_m128i(TwoPairs(line, at[4], at[5]), TwoPairs(line, at[0], at[1]));
  const R hi = _mm256_set_m128i(TwoPairs(line, at[6], at[7]), TwoPairs(line, at[2], at[3]));
  return {_mm256_xor_si256(_mm256_shuffle_epi8(lo, k.interleave), k.signFlip),
          _mm256_xor_si256(_mm256_shuffle_epi8(hi, k.interleave), k.signFlip)};
}

// For each 16-bit pair lane: 255 - w in the low byte and w in the high byte, w from bits 16-23 of
// the pixel's entry; lo and hi as in PairedBytes.
inline PairedBytes PairWeights(R entries, const BilinearConstants& k) {
  return {_mm256_xor_si256(_mm256_shuffle_epi8(entries, k.weightLo), k.complementLow),
          _mm256_xor_si256(_mm256_shuffle_epi8(entries, k.weightHi), k.complementLow)};
}

// pixel x (255 - w) + neighbour x w per channel, its low byte cleared: 256 x the line's value.
// The multiply-add takes the pixel bytes as signed, so they enter less 128; the sum then lies
// 255 x 128 below the true one, within the signed 16-bit range, and adding that back modulo 2^16
// restores the true sum, at most 65,025.
inline R Horizontal(R pairs, R weights, const BilinearConstants& k) {
  const R sum = _mm256_maddubs_epi16(weights, pairs);
  return _mm256_and_si256(_mm256_add_epi16(sum, k.bias), k.highBytes);
}

// (256 x value) x weight / 65536: the value x weight / 256, rounded down.
inline R Scaled(R value256, R weight) { return _mm256_mulhi_epu16(value256, weight); }

using Lines = ScaledLines<V>;

// The group's channels in 16-bit lanes, lo and hi as in PairedBytes. The first pass alone
// (kHorizontal, one line of weight 256) takes each value as the horizontal step gives it.
template <bool kTwoLines, bool kHorizontal, class Read>
inline PairedBytes Channels(const Lines& lines, const PairedBytes& weights, Read read,
                            const BilinearConstants& k) {
  const PairedBytes top = read(lines.upper);
  if (kHorizontal) {
    auto value = [&](R pairs, R w) {
      return _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(w, pairs), k.bias), 8);
    };
    return {value(top.lo, weights.lo), value(top.hi, weights.hi)};
  }
  R lo = Scaled(Horizontal(top.lo, weights.lo, k), lines.upperWeight);
  R hi = Scaled(Horizontal(top.hi, weights.hi, k), lines.upperWeight);
  if (kTwoLines) {
    const PairedBytes bottom = read(lines.lower);
    lo = _mm256_add_epi16(lo, Scaled(Horizontal(bottom.lo, weights.lo, k), lines.lowerWeight));
    hi = _mm256_add_epi16(hi, Scaled(Horizontal(bottom.hi, weights.hi, k), lines.lowerWeight));
  }
  return {lo, hi};
}

// Groups of N pixels from j on while their pixels lie in the readable part; returns the index of
// the first group left undone (a group that would read a neighbour beyond it, or the partial
// group at the end).
template <bool kTwoLines, bool kFade, bool kHorizontal>
int BilinearGroups(DWORD* destination, const DWORD* table, int j, int count, const Lines& lines,
                   ReadablePart part, int fade) {
  const BilinearConstants k;
  // A window holds pixels start to start + 7.
  const int lastWindow = part.high - (N - 1);
  const R high = Opaque(_mm256_set1_epi32(part.high));
  const short f = static_cast<short>(fade);
  const R fadeWeights = Opaque(
      _mm256_setr_epi16(256, 256, 256, f, 256, 256, 256, f, 256, 256, 256, f, 256, 256, 256, f));
  for (; j + N <= count; j += N) {
    const R entries = V::Load(table + j);
    const R indexes = _mm256_srli_epi32(_mm256_and_si256(entries, k.indexMask), 2);
    const PairedBytes weights = PairWeights(entries, k);
    const int start = std::min(PixelIndex(table[j]), lastWindow);
    PrefetchAhead(lines.upper + start);
    if (kTwoLines) PrefetchAhead(lines.lower + start);
    const R lanes = _mm256_sub_epi32(indexes, _mm256_set1_epi32(start));
    const R nextLanes = _mm256_add_epi32(lanes, k.one);
    PairedBytes channels;
    if (start >= part.low && _mm256_testz_si256(_mm256_or_si256(lanes, nextLanes), k.notLane)) {
      channels = Channels<kTwoLines, kHorizontal>(
          lines, weights,
          [&](const DWORD* line) { return FromWindow(line, start, lanes, nextLanes, k); }, k);
    } else if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(high, indexes))) == 0xFF) {
      int at[N];
      for (int lane = 0; lane < N; ++lane) at[lane] = PixelIndex(table[j + lane]);
      channels = Channels<kTwoLines, kHorizontal>(
          lines, weights, [&](const DWORD* line) { return FromPairs(line, at, k); }, k);
    } else {
      break;
    }
    if (kFade) {
      // The alpha lanes become bits 8-15 of alpha x fade; the colour lanes stay (x 256, / 256).
      channels.lo = _mm256_srli_epi16(_mm256_mullo_epi16(channels.lo, fadeWeights), 8);
      channels.hi = _mm256_srli_epi16(_mm256_mullo_epi16(channels.hi, fadeWeights), 8);
    }
    V::Store(destination + j, _mm256_packus_epi16(channels.lo, channels.hi));
  }
  return j;
}

// The window permute where the group's pixels lie within eight adjacent ones of the readable
// part, the processor's gather (exactly the group's pixels) elsewhere.
struct NearestReader {
  NearestReader(const DWORD* table, int count)
      : part(ReadablePartOf(table, count, false)), lastWindow(part.high - (N - 1)) {}
  R operator()(const DWORD* line, const DWORD* entries) const {
    const R indexes = _mm256_srli_epi32(_mm256_and_si256(V::Load(entries), indexMask), 2);
    const int start = std::min(PixelIndex(entries[0]), lastWindow);
    const R lanes = _mm256_sub_epi32(indexes, _mm256_set1_epi32(start));
    return start >= part.low && _mm256_testz_si256(lanes, notLane)
               ? _mm256_permutevar8x32_epi32(V::Load(line + start), lanes)
               : _mm256_i32gather_epi32(reinterpret_cast<const int*>(line), indexes, 4);
  }
  const ReadablePart part;
  const int lastWindow;
  const R indexMask = Opaque(V::Set1(0xFFFFu)), notLane = Opaque(V::Set1(~7u));
};

}  // namespace
}  // namespace kq_kernels

#define KQ_FORM _AVX2
#include "kernels/VectorScalers.inl"
