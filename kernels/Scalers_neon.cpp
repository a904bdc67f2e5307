// The row scalers on 128-bit NEON registers, four pixels a step: the reads and the bilinear
// arithmetic of this instruction set, under the row walk of kernels/VectorScalers.inl. The
// bilinear scalers read each pixel with its right neighbour in one 64-bit load.
#include "kernels/VectorScalers.h"
#include "kernels/Vector_neon.h"

namespace kq_kernels {
namespace {

inline int PixelIndex(DWORD entry) { return static_cast<int>((entry & 0xFFFFu) >> 2); }

// Each pixel read into its lane: NEON has no gather.
struct NearestReader {
  NearestReader(const DWORD*, int) {}
  R operator()(const DWORD* line, const DWORD* entries) const {
    R pixels = vdupq_n_u32(0);
    pixels = vld1q_lane_u32(line + PixelIndex(entries[0]), pixels, 0);
    pixels = vld1q_lane_u32(line + PixelIndex(entries[1]), pixels, 1);
    pixels = vld1q_lane_u32(line + PixelIndex(entries[2]), pixels, 2);
    return vld1q_lane_u32(line + PixelIndex(entries[3]), pixels, 3);
  }
};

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

// The line weights as bytes (255 - wv and wv, from the low byte of each line's 16-bit weight);
// the first pass alone (kHorizontal) takes each value as it comes out of the horizontal step.
template <bool kTwoLines, bool kFade, bool kHorizontal>
int BilinearGroups(DWORD* destination, const DWORD* table, int j, int count,
                   const ScaledLines<V>& lines, ReadablePart part, int fade) {
  const DWORD* const upper = lines.upper;
  const DWORD* const lower = lines.lower;
  auto byteOf = [](R weight) { return vdup_n_u8(static_cast<uint8_t>(vgetq_lane_u32(weight, 0))); };
  const uint8x8_t upperWeight = byteOf(lines.upperWeight), lowerWeight = byteOf(lines.lowerWeight);
  const R high = vdupq_n_u32(static_cast<DWORD>(part.high));
  const R fade16 = Fade16(static_cast<DWORD>(fade));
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

}  // namespace
}  // namespace kq_kernels

#define KQ_FORM _NEON
#include "kernels/VectorScalers.inl"
