// The row scalers on 128-bit NEON registers, four pixels a step; the pixels after the last full
// step go to the reference scalers.
//
// Pixel reads. The bilinear scalers read each pixel with its right neighbour in one 64-bit load,
// which may read a neighbour of weight 0 that the reference does not, but only within the
// readable part of the line (VectorScalers.h); a group that would reach beyond it goes to the
// reference scaler, which reads only what it uses: no neighbour of weight 0 and no lower line of
// weight 0.
#include <arm_neon.h>

#include <algorithm>

#include "kernels/KernelSet.h"
#include "kernels/VectorScalers.h"

namespace kq_kernels {
namespace neon {
namespace {

using R = uint32x4_t;
constexpr int N = 4;

inline int PixelIndex(DWORD entry) { return static_cast<int>((entry & 0xFFFFu) >> 2); }

// The alpha of each pixel becomes bits 8-15 of alpha x fade: a 16-bit multiply by the fade's low
// 16 bits yields them (in the low half of each lane; the high half multiplies 0 by 0).
inline R FadePixels(R pixels, R fade16) {
  const R product = vreinterpretq_u32_u16(
      vmulq_u16(vreinterpretq_u16_u32(vshrq_n_u32(pixels, 24)), vreinterpretq_u16_u32(fade16)));
  return vbslq_u32(vdupq_n_u32(0x00FFFFFFu), pixels, vshlq_n_u32(vshrq_n_u32(product, 8), 24));
}
inline R Fade16(int fade) { return vdupq_n_u32(static_cast<DWORD>(fade) & 0xFFFFu); }

inline R NearestPixels(const DWORD* line, const DWORD* table) {
  R pixels = vdupq_n_u32(0);
  pixels = vld1q_lane_u32(line + PixelIndex(table[0]), pixels, 0);
  pixels = vld1q_lane_u32(line + PixelIndex(table[1]), pixels, 1);
  pixels = vld1q_lane_u32(line + PixelIndex(table[2]), pixels, 2);
  return vld1q_lane_u32(line + PixelIndex(table[3]), pixels, 3);
}

// The pixels at[0..3] in `left` and their right neighbours in `right`, as bytes, lanes in order.
struct Neighbours {
  uint8x16_t left, right;
};

inline Neighbours PixelPairs(const DWORD* line, const int* at) {
  const R pairs01 = vcombine_u32(vld1_u32(line + at[0]), vld1_u32(line + at[1]));
  const R pairs23 = vcombine_u32(vld1_u32(line + at[2]), vld1_u32(line + at[3]));
  return {vreinterpretq_u8_u32(vuzp1q_u32(pairs01, pairs23)),
          vreinterpretq_u8_u32(vuzp2q_u32(pairs01, pairs23))};
}

// Per channel (pixel x (255 - w) + neighbour x w) / 256, rounded down: the sum is at most 65,025,
// so it fits 16 bits and its high byte is the line's value.
inline uint8x16_t Horizontal(const Neighbours& p, uint8x16_t inverse, uint8x16_t weight) {
  const uint16x8_t lo = vmlal_u8(vmull_u8(vget_low_u8(p.left), vget_low_u8(inverse)),
                                 vget_low_u8(p.right), vget_low_u8(weight));
  const uint16x8_t hi = vmlal_high_u8(vmull_high_u8(p.left, inverse), p.right, weight);
  return vshrn_high_n_u16(vshrn_n_u16(lo, 8), hi, 8);
}

// value x weight / 256 per byte, rounded down.
inline uint8x16_t Scaled(uint8x16_t value, uint8x8_t weight) {
  return vshrn_high_n_u16(vshrn_n_u16(vmull_u8(vget_low_u8(value), weight), 8),
                          vmull_high_u8(value, vcombine_u8(weight, weight)), 8);
}

// Groups of N pixels from j on while every pixel's neighbour lies in the readable part; returns
// the index of the first group left undone. kHorizontal: the first pass alone (one line, each
// value as it comes out of the horizontal step).
template <bool kTwoLines, bool kFade, bool kHorizontal = false>
int BilinearGroups(DWORD* destination, const DWORD* upper, const DWORD* lower, const DWORD* table,
                   int j, int count, ReadablePart part, DWORD wv, int fade) {
  const uint8x8_t upperWeight = vdup_n_u8(static_cast<uint8_t>(255 - wv));
  const uint8x8_t lowerWeight = vdup_n_u8(static_cast<uint8_t>(wv));
  const R high = vdupq_n_u32(static_cast<DWORD>(part.high));
  const R fade16 = Fade16(fade);
  // Byte 2 of each entry (its weight) in every byte of its pixel.
  const uint8x16_t weightBytes = {2, 2, 2, 2, 6, 6, 6, 6, 10, 10, 10, 10, 14, 14, 14, 14};
  for (; j + N <= count; j += N) {
    const R entries = vld1q_u32(table + j);
    const R indexes = vshrq_n_u32(vandq_u32(entries, vdupq_n_u32(0xFFFFu)), 2);
    if (vminvq_u32(vcltq_u32(indexes, high)) == 0) break;
    int at[N];
    for (int lane = 0; lane < N; ++lane) at[lane] = PixelIndex(table[j + lane]);
    const uint8x16_t weight = vqtbl1q_u8(vreinterpretq_u8_u32(entries), weightBytes);
    const uint8x16_t inverse = vmvnq_u8(weight);  // 255 - w
    const uint8x16_t top = Horizontal(PixelPairs(upper, at), inverse, weight);
    uint8x16_t out = kHorizontal ? top : Scaled(top, upperWeight);
    if (kTwoLines)
      out = vqaddq_u8(out, Scaled(Horizontal(PixelPairs(lower, at), inverse, weight), lowerWeight));
    R pixels = vreinterpretq_u32_u8(out);
    if (kFade) pixels = FadePixels(pixels, fade16);
    vst1q_u32(destination + j, pixels);
  }
  return j;
}

template <bool kTwoLines, bool kFade, bool kHorizontal = false>
void BilinearRow(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch, int count,
                 DWORD lowerWeight, int fade) {
  const ReadablePart part = ReadablePartOf(table, count, true);
  const DWORD wv = lowerWeight & 0xFFu;
  const DWORD* lower = kTwoLines ? upper + pitch : upper;
  for (int j = 0; j < count;) {
    j = BilinearGroups<kTwoLines, kFade, kHorizontal>(destination, upper, lower, table, j, count,
                                                      part, wv, fade);
    // The group there, or the pixels after the last group, by the reference, which reads only
    // what it uses.
    const int n = std::min(N, count - j);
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
  for (; j + N <= count; j += N) vst1q_u32(destination + j, NearestPixels(line, table + j));
  if (j < count) kReferenceKernels.nearestScale(destination + j, line, table + j, count - j);
}

void NearestScaleFade(DWORD* destination, const DWORD* line, const DWORD* table, int count,
                      int fade) {
  const R fade16 = Fade16(fade);
  int j = 0;
  for (; j + N <= count; j += N)
    vst1q_u32(destination + j, FadePixels(NearestPixels(line, table + j), fade16));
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

}  // namespace neon
}  // namespace kq_kernels
