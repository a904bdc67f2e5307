// The vector type V of the NEON forms: 128-bit registers, four pixels a step, part of every 64-bit
// ARM processor. Included only by the files compiled for this instruction set; its functions have
// internal linkage there, so no other form can end up calling a copy of them.
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include <KQCommon/platform/WinTypes.h>

namespace kq_kernels {
namespace {

struct V {
  using R = uint32x4_t;
  static constexpr int N = 4;
  static constexpr bool kMaskedStore = false;  // no store of chosen lanes as fast as StoreLanes

  static constexpr bool kPartialLoads = false;  // no load of chosen lanes as cheap as a plain one
  static R Load(const DWORD* p) { return vld1q_u32(p); }
  static void Store(DWORD* p, R v) { vst1q_u32(p, v); }
  static void StoreAligned(DWORD* p, R v) { vst1q_u32(p, v); }
  static void StoreStreaming(DWORD* p, R v) { vst1q_u32(p, v); }  // an ordinary store
  static R Set1(DWORD v) { return vdupq_n_u32(v); }
  static R And(R a, R b) { return vandq_u32(a, b); }
  static R Or(R a, R b) { return vorrq_u32(a, b); }
  static R AndNot(R a, R b) { return vbicq_u32(b, a); }  // ~a & b
  static R Select(R mask, R a, R b) { return vbslq_u32(mask, a, b); }
  static R Add32(R a, R b) { return vaddq_u32(a, b); }
  static R Sub32(R a, R b) { return vsubq_u32(a, b); }
  using F = float32x4_t;
  static F ToFloat(R a) { return vcvtq_f32_s32(vreinterpretq_s32_u32(a)); }
  static F SetF(float v) { return vdupq_n_f32(v); }
  static F AddF(F a, F b) { return vaddq_f32(a, b); }
  static F DivF(F a, F b) { return vdivq_f32(a, b); }
  static F MaxF(F a, F b) { return vmaxq_f32(a, b); }
  static F MulF(F a, F b) { return vmulq_f32(a, b); }
  static F MulAddF(F a, F b, F c) { return vfmaq_f32(c, a, b); }
  static F MulSubF(F a, F b, F c) { return vsubq_f32(vmulq_f32(a, b), c); }
  static R CmpEqF(F a, F b) { return vceqq_f32(a, b); }
  static R TruncToInt(F a) { return vreinterpretq_u32_s32(vcvtq_s32_f32(a)); }
  static R Add16(R a, R b) { return As32(vaddq_u16(As16(a), As16(b))); }
  static R Sub16(R a, R b) { return As32(vsubq_u16(As16(a), As16(b))); }
  static R MulLo16(R a, R b) { return As32(vmulq_u16(As16(a), As16(b))); }
  // (a x b) >> 16, unsigned: the high halves of the widened products.
  static R MulHiU16(R a, R b) {
    const uint32x4_t low = vmull_u16(vget_low_u16(As16(a)), vget_low_u16(As16(b)));
    const uint32x4_t high = vmull_high_u16(As16(a), As16(b));
    return As32(vuzp2q_u16(vreinterpretq_u16_u32(low), vreinterpretq_u16_u32(high)));
  }
  template <int n>
  static R Srli32(R a) {
    return vshrq_n_u32(a, n);
  }
  template <int n>
  static R Slli32(R a) {
    return vshlq_n_u32(a, n);
  }
  template <int n>
  static R Srli16(R a) {
    return As32(vshrq_n_u16(As16(a), n));
  }
  template <int n>
  static R Slli16(R a) {
    return As32(vshlq_n_u16(As16(a), n));
  }
  static R CmpEq32(R a, R b) { return vceqq_u32(a, b); }
  // Whether every bit of `bits` is set in `a`, and whether none is.
  static bool AllSet(R a, R bits) { return vminvq_u32(vceqq_u32(vandq_u32(a, bits), bits)) != 0; }
  static bool NoneSet(R a, R bits) { return vmaxvq_u32(vandq_u32(a, bits)) == 0; }
  // One bit a lane, lane 0 lowest, from the lane's top bit.
  static int Mask(R m) {
    const int32x4_t place = {0, 1, 2, 3};
    return static_cast<int>(vaddvq_u32(vshlq_u32(vshrq_n_u32(m, 31), place)));
  }
  // A value below 256 in both 16-bit halves of its lane.
  static R Duplicate16(R a) { return vsliq_n_u32(a, a, 16); }
  static void StoreLanes(DWORD* p, R v, R, int bits) {
    if (bits & 1) vst1q_lane_u32(p, v, 0);
    if (bits & 2) vst1q_lane_u32(p + 1, v, 1);
    if (bits & 4) vst1q_lane_u32(p + 2, v, 2);
    if (bits & 8) vst1q_lane_u32(p + 3, v, 3);
  }

 private:
  static uint16x8_t As16(R a) { return vreinterpretq_u16_u32(a); }
  static R As32(uint16x8_t a) { return vreinterpretq_u32_u16(a); }
};

}  // namespace
}  // namespace kq_kernels

// The pixel steps written over V.
#include "kernels/VectorPixels.h"
