// The vector type V of the SSE2 forms: 128-bit registers, four pixels a step, the x86-64
// baseline. Included only by the files compiled for this instruction set; its functions have
// internal linkage there, so no other form can end up calling a copy of them.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include <KQCommon/platform/WinTypes.h>

namespace kq_kernels {
namespace {

struct V {
  using R = __m128i;
  static constexpr int N = 4;
  static constexpr bool kMaskedStore = false;  // no store of chosen lanes as fast as StoreLanes

  static constexpr bool kPartialLoads = false;  // no load of chosen lanes as cheap as a plain one
  static R Load(const DWORD* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(DWORD* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static void StoreAligned(DWORD* p, R v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
  // To an aligned address, around the caches.
  static void StoreStreaming(DWORD* p, R v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }
  static R Set1(DWORD v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static R And(R a, R b) { return _mm_and_si128(a, b); }
  static R Or(R a, R b) { return _mm_or_si128(a, b); }
  static R AndNot(R a, R b) { return _mm_andnot_si128(a, b); }
  static R Select(R mask, R a, R b) { return Or(And(mask, a), AndNot(mask, b)); }
  static R Add32(R a, R b) { return _mm_add_epi32(a, b); }
  static R Sub32(R a, R b) { return _mm_sub_epi32(a, b); }
  using F = __m128;
  static F ToFloat(R a) { return _mm_cvtepi32_ps(a); }
  static F SetF(float v) { return _mm_set1_ps(v); }
  static F AddF(F a, F b) { return _mm_add_ps(a, b); }
  static F DivF(F a, F b) { return _mm_div_ps(a, b); }
  static F MaxF(F a, F b) { return _mm_max_ps(a, b); }
  static F MulF(F a, F b) { return _mm_mul_ps(a, b); }
  static F MulAddF(F a, F b, F c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
  static F MulSubF(F a, F b, F c) { return _mm_sub_ps(_mm_mul_ps(a, b), c); }
  static R CmpEqF(F a, F b) { return _mm_castps_si128(_mm_cmpeq_ps(a, b)); }
  static R TruncToInt(F a) { return _mm_cvttps_epi32(a); }
  static R Add16(R a, R b) { return _mm_add_epi16(a, b); }
  static R Sub16(R a, R b) { return _mm_sub_epi16(a, b); }
  static R MulLo16(R a, R b) { return _mm_mullo_epi16(a, b); }
  static R MulHiU16(R a, R b) { return _mm_mulhi_epu16(a, b); }  // (a x b) >> 16, unsigned
  template <int n>
  static R Srli32(R a) {
    return _mm_srli_epi32(a, n);
  }
  template <int n>
  static R Slli32(R a) {
    return _mm_slli_epi32(a, n);
  }
  template <int n>
  static R Srli16(R a) {
    return _mm_srli_epi16(a, n);
  }
  template <int n>
  static R Slli16(R a) {
    return _mm_slli_epi16(a, n);
  }
  static R CmpEq32(R a, R b) { return _mm_cmpeq_epi32(a, b); }
  // Whether every bit of `bits` is set in `a`, and whether none is.
  static bool AllSet(R a, R bits) { return Mask(CmpEq32(And(a, bits), bits)) == 0xF; }
  static bool NoneSet(R a, R bits) { return Mask(CmpEq32(And(a, bits), Set1(0))) == 0xF; }
  static int Mask(R m) { return _mm_movemask_ps(_mm_castsi128_ps(m)); }
  // A value below 256 in both 16-bit halves of its lane.
  static R Duplicate16(R a) { return Or(a, _mm_slli_epi32(a, 16)); }
  static void StoreLanes(DWORD* p, R v, R, int bits) {
    alignas(16) DWORD lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    for (int i = 0; i < 4; ++i)
      if (bits & (1 << i)) p[i] = lanes[i];
  }
};

}  // namespace
}  // namespace kq_kernels

// The pixel steps written over V.
#include "kernels/VectorPixels.h"
