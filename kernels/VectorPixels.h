// Pixel steps over the vector type V of a form, included at the end of its header
// (kernels/Vector_sse2.h, kernels/Vector_avx2.h), shared by the row kernels and the row scalers of
// the form. Internal linkage, as V's: each form compiles its own copy.
#pragma once

#include "kernels/KernelSet.h"
#include "kernels/PixelMath.h"
#include "kernels/VectorRows.h"

#include <cstdint>

// The name of the form of kernel `name` defined by the including file, from its KQ_FORM suffix.
#define KQ_FORM_OF(name) KQ_PASTE(name, KQ_FORM)

namespace kq_kernels {
namespace {

using R = V::R;
constexpr int N = V::N;

inline R Alpha(R pixels) { return V::Srli32<24>(pixels); }
inline R IsAlpha(R alphas, DWORD value) { return V::CmpEq32(alphas, V::Set1(value)); }

// (alpha * fade) >> 8, low 8 bits: the low 16 bits of the product decide it, which is what a
// 16-bit multiply of the alpha by the fade's low 16 bits yields.
inline R FadeAlphas(R alphas, R fade16) { return V::Srli32<8>(V::MulLo16(alphas, fade16)); }
inline R Fade16(DWORD fade) { return V::Set1(fade & 0xFFFFu); }
inline R WithAlphas(R pixels, R alphas) {
  return V::Or(V::And(pixels, V::Set1(kColourMask)), V::Slli32<24>(alphas));
}

// Rows streamed from memory are fetched this many pixels ahead of the pixel at hand: without it a
// row over a frame larger than the cache waits on its loads (a source line read once, a
// destination row blended), as the processor's own prefetch leaves them. The address may lie
// past the row, even past the frame: a prefetch never faults, and it is worked out as an integer.
constexpr int kFetchAhead = 512;
template <int kPixels = kFetchAhead>
inline const void* AheadOf(const DWORD* p) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(p) + kPixels * sizeof(DWORD);
  return reinterpret_cast<const void*>(address);
}
inline void PrefetchAhead(const DWORD* p) { __builtin_prefetch(AheadOf(p)); }
inline void PrefetchAheadToWrite(const DWORD* p) { __builtin_prefetch(AheadOf(p), 1); }
// Four times as far, for a source row that a loop may cross much faster than it works a row
// (the transparent run of a title layer): 512 pixels ahead are read before they arrive.
inline void PrefetchFarAhead(const DWORD* p) { __builtin_prefetch(AheadOf<4 * kFetchAhead>(p)); }

// The fade of every pixel's alpha, the colours kept.
inline R FadePixels(R pixels, R fade16) {
  return WithAlphas(pixels, FadeAlphas(Alpha(pixels), fade16));
}

}  // namespace
}  // namespace kq_kernels
