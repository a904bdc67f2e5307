// The vector type V of the AVX-512 forms: 512-bit registers, sixteen pixels a step (AVX-512 F, BW
// and DQ). Lane masks are kept in vector registers, as the other forms keep them, and turned into
// mask registers where an instruction takes one. Included only by the files compiled for this
// instruction set; its functions have internal linkage there, so no other form can end up calling
// a copy of them.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include <KQCommon/platform/WinTypes.h>

namespace kq_kernels {
namespace {

struct V {
  using R = __m512i;
  static constexpr int N = 16;

  static R Load(const DWORD* p) { return _mm512_loadu_si512(p); }
  // The first n (0 to 16) words at p, the other lanes 0; the words past them are not read.
  static constexpr bool kPartialLoads = true;
  static R LoadFirst(const DWORD* p, int n) {
    return _mm512_maskz_loadu_epi32(static_cast<__mmask16>((1u << n) - 1), p);
  }
  static void Store(DWORD* p, R v) { _mm512_storeu_si512(p, v); }
  static R Set1(DWORD v) { return _mm512_set1_epi32(static_cast<int>(v)); }
  static R And(R a, R b) { return _mm512_and_si512(a, b); }
  static R Or(R a, R b) { return _mm512_or_si512(a, b); }
  static R AndNot(R a, R b) { return _mm512_andnot_si512(a, b); }
  static __mmask16 Lanes(R mask) { return _mm512_movepi32_mask(mask); }
  static R Select(R mask, R a, R b) { return _mm512_mask_blend_epi32(Lanes(mask), b, a); }
  static R Add32(R a, R b) { return _mm512_add_epi32(a, b); }
  static R Sub32(R a, R b) { return _mm512_sub_epi32(a, b); }
  using F = __m512;
  static F ToFloat(R a) { return _mm512_cvtepi32_ps(a); }
  static F SetF(float v) { return _mm512_set1_ps(v); }
  static F AddF(F a, F b) { return _mm512_add_ps(a, b); }
  static F DivF(F a, F b) { return _mm512_div_ps(a, b); }
  static F MaxF(F a, F b) { return _mm512_max_ps(a, b); }
  static F MulF(F a, F b) { return _mm512_mul_ps(a, b); }
  static F MulAddF(F a, F b, F c) { return _mm512_fmadd_ps(a, b, c); }
  static F MulSubF(F a, F b, F c) { return _mm512_fmsub_ps(a, b, c); }
  static R CmpEqF(F a, F b) { return _mm512_movm_epi32(_mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ)); }
  static R TruncToInt(F a) { return _mm512_cvttps_epi32(a); }
  static R Add16(R a, R b) { return _mm512_add_epi16(a, b); }
  static R Sub16(R a, R b) { return _mm512_sub_epi16(a, b); }
  static R MulLo16(R a, R b) { return _mm512_mullo_epi16(a, b); }
  static R MulHiU16(R a, R b) { return _mm512_mulhi_epu16(a, b); }  // (a x b) >> 16, unsigned
  template <int n>
  static R Srli32(R a) {
    return _mm512_srli_epi32(a, n);
  }
  template <int n>
  static R Slli32(R a) {
    return _mm512_slli_epi32(a, n);
  }
  template <int n>
  static R Srli16(R a) {
    return _mm512_srli_epi16(a, n);
  }
  template <int n>
  static R Slli16(R a) {
    return _mm512_slli_epi16(a, n);
  }
  static R CmpEq32(R a, R b) { return _mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a, b)); }
  // Whether every bit of `bits` is set in `a`, and whether none is.
  static bool AllSet(R a, R bits) { return _mm512_cmpneq_epi32_mask(And(a, bits), bits) == 0; }
  static bool NoneSet(R a, R bits) { return _mm512_test_epi32_mask(a, bits) == 0; }
  static int Mask(R m) { return Lanes(m); }
  // A value below 256 in both 16-bit halves of its lane.
  static R Duplicate16(R a) {
    const R bytes = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1));
    return _mm512_shuffle_epi8(a, bytes);
  }
  // The lanes whose top bit is set in `write`: a store under a mask register, as fast as a plain
  // one on the processors that have these instructions.
  static constexpr bool kMaskedStore = true;
  static void StoreMasked(DWORD* p, R v, R write) {
    _mm512_mask_storeu_epi32(p, Lanes(write), v);
  }
  static void StoreLanes(DWORD* p, R v, R write, int) { StoreMasked(p, v, write); }
};

}  // namespace
}  // namespace kq_kernels

// The pixel steps written over V.
#include "kernels/VectorPixels.h"
