// The vector type V of the AVX2 forms: 256-bit registers, eight pixels a step. Included only by
// the files compiled for this instruction set; its functions have internal linkage there, so no
// other form can end up calling a copy of them.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include <KQCommon/platform/WinTypes.h>

namespace kq_kernels {
namespace {

struct V {
  using R = __m256i;
  static constexpr int N = 8;

  static constexpr bool kPartialLoads = false;  // no load of chosen lanes as cheap as a plain one
  static R Load(const DWORD* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(DWORD* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static void StoreAligned(DWORD* p, R v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
  // To an aligned address, around the caches.
  static void StoreStreaming(DWORD* p, R v) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
  }
  static R Set1(DWORD v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static R And(R a, R b) { return _mm256_and_si256(a, b); }
  static R Or(R a, R b) { return _mm256_or_si256(a, b); }
  static R AndNot(R a, R b) { return _mm256_andnot_si256(a, b); }
  static R Select(R mask, R a, R b) { return _mm256_blendv_epi8(b, a, mask); }
  static R Add32(R a, R b) { return _mm256_add_epi32(a, b); }
  static R Sub32(R a, R b) { return _mm256_sub_epi32(a, b); }
  using F = __m256;
  static F ToFloat(R a) { return _mm256_cvtepi32_ps(a); }
  static F SetF(float v) { return _mm256_set1_ps(v); }
  static F AddF(F a, F b) { return _mm256_add_ps(a, b); }
  static F DivF(F a, F b) { return _mm256_div_ps(a, b); }
  static F MaxF(F a, F b) { return _mm256_max_ps(a, b); }
  static F MulF(F a, F b) { return _mm256_mul_ps(a, b); }
  static F MulAddF(F a, F b, F c) { return _mm256_fmadd_ps(a, b, c); }
  static F MulSubF(F a, F b, F c) { return _mm256_fmsub_ps(a, b, c); }
  static R CmpEqF(F a, F b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_EQ_OQ)); }
  static R TruncToInt(F a) { return _mm256_cvttps_epi32(a); }
  static R Add16(R a, R b) { return _mm256_add_epi16(a, b); }
  static R Sub16(R a, R b) { return _mm256_sub_epi16(a, b); }
  static R MulLo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
  static R MulHiU16(R a, R b) { return _mm256_mulhi_epu16(a, b); }  // (a x b) >> 16, unsigned
  template <int n>
  static R Srli32(R a) {
    return _mm256_srli_epi32(a, n);
  }
  template <int n>
  static R Slli32(R a) {
    return _mm256_slli_epi32(a, n);
  }
  template <int n>
  static R Srli16(R a) {
    return _mm256_srli_epi16(a, n);
  }
  template <int n>
  static R Slli16(R a) {
    return _mm256_slli_epi16(a, n);
  }
  static R CmpEq32(R a, R b) { return _mm256_cmpeq_epi32(a, b); }
  // Whether every bit of `bits` is set in `a`, and whether none is.
  static bool AllSet(R a, R bits) { return _mm256_testc_si256(a, bits); }
  static bool NoneSet(R a, R bits) { return _mm256_testz_si256(a, bits); }
  static int Mask(R m) { return _mm256_movemask_ps(_mm256_castsi256_ps(m)); }
  // A value below 256 in both 16-bit halves of its lane.
  static R Duplicate16(R a) {
    const R bytes = _mm256_setr_epi8(0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1, 0,
                                     -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1);
    return _mm256_shuffle_epi8(a, bytes);
  }
  // The lanes whose top bit is set in `write`, in one masked store with no branch on which they
  // are: where the lanes to keep fall at random (a scaled layer over a frame), a masked store for
  // every vector costs less than the branch to StoreLanes that it spares, on the processors that
  // run it fast (KQ_KERNEL_MASKED_STORE; the others get the kernels that store lane by lane).
  static constexpr bool kMaskedStore = true;
  static void StoreMasked(DWORD* p, R v, R write) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), write, v);
  }
  // Lane by lane without a branch: a lane that is not to be written goes to a scratch word. A
  // masked store is far slower on some processors where few vectors need one (title layers).
  static void StoreLanes(DWORD* p, R v, R, int bits) {
    alignas(32) DWORD lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    DWORD scratch;
    for (int i = 0; i < 8; ++i) *((bits >> i) & 1 ? p + i : &scratch) = lanes[i];
  }
};

}  // namespace
}  // namespace kq_kernels

// The pixel steps written over V.
#include "kernels/VectorPixels.h"
