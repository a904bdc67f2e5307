// The row steps the blits and stretches share: the fade a kernel takes after its other
// arguments (or none), the scaling of one stretched row, and the composites of a row with a
// background row. The row jobs and the background composites are loops over these steps.
#pragma once

#include <KQCommon/kernels/KQKernels.h>

#include "compose/BlitGeometry.h"
#include "kernels/Kernels.h"

namespace kq_compose {

// Whether a row kernel stores around the caches, so that a run of rows ends with StreamFence().
template <auto Kernel>
inline constexpr bool kStreams = false;
template <>
inline constexpr bool kStreams<StreamMemcpy> = true;

// The trailing fade of a row kernel: NoFade calls the kernel as it is, WithFade passes the fade
// after the other arguments (after the count, where the kernels of fade take it).
struct NoFade {
  static NoFade Of(int) { return {}; }
};
struct WithFade {
  int fade;
  static WithFade Of(int fade) { return {fade}; }
};

template <class Kernel, class... A>
inline void CallRow(Kernel kernel, NoFade, A... args) {
  kernel(args...);
}
template <class Kernel, class... A>
inline void CallRow(Kernel kernel, WithFade f, A... args) {
  kernel(args..., f.fade);
}

using NearestScaler = void (*)(DWORD* dst, const DWORD* srcLine, const DWORD* scaleX, int count);
using BilinearScaler = void (*)(DWORD* dst, const DWORD* srcLine, const DWORD* scaleX, int srcPitch,
                                int count, DWORD lowerWeight);
using FadeNearestScaler = void (*)(DWORD* dst, const DWORD* srcLine, const DWORD* scaleX, int count,
                                   int fade);
using FadeBilinearScaler = void (*)(DWORD* dst, const DWORD* srcLine, const DWORD* scaleX,
                                    int srcPitch, int count, DWORD lowerWeight, int fade);

// A drawn rectangle one pixel wide or one line high is scaled without interpolation.
inline bool ScalesNearest(int width, int height) { return width == 1 || height == 1; }

// One stretched row from the source line it reads: the nearest scaler for a rectangle one pixel
// wide or one line high, else the bilinear one (which also reads the line below), or the
// bilinear row from the two lines already scaled horizontally, on its own or laid straight over
// the destination row. Every call passes on the fade.
template <auto Nearest, auto Bilinear, auto BlendLines, auto BlendLinesOver, class Fade>
class RowScaling {
 public:
  RowScaling(const DWORD* scaleX, int width, int height, int srcPitch, Fade fade)
      : m_pScaleX(scaleX), m_nWidth(width), m_nSrcPitch(srcPitch), m_fade(fade),
        m_bNearest(ScalesNearest(width, height)) {}
  bool IsNearest() const { return m_bNearest; }
  void Scale(DWORD* out, const DWORD* line, DWORD lowerWeight) const {
    if (m_bNearest)
      CallRow(Nearest, m_fade, out, line, m_pScaleX, m_nWidth);
    else
      CallRow(Bilinear, m_fade, out, line, m_pScaleX, m_nSrcPitch, m_nWidth, lowerWeight);
  }
  void Blend(DWORD* out, const DWORD* upper, const DWORD* lower, DWORD lowerWeight) const {
    CallRow(BlendLines, m_fade, out, upper, lower, m_nWidth, lowerWeight);
  }
  void BlendOver(DWORD* row, const DWORD* upper, const DWORD* lower, DWORD lowerWeight) const {
    CallRow(BlendLinesOver, m_fade, row, upper, lower, m_nWidth, lowerWeight);
  }
  const DWORD* ScaleX() const { return m_pScaleX; }
  int Width() const { return m_nWidth; }

 private:
  const DWORD* m_pScaleX;
  int m_nWidth;
  int m_nSrcPitch;
  Fade m_fade;
  bool m_bNearest;
};

using PlainScaling = RowScaling<LinerScalBuf, MMX_BiLinerScalBuf, BiLinerBlendLines,
                                BiLinerBlendLinesOver, NoFade>;
using FadedScaling = RowScaling<LinerScalBufWithFade, MMX_BiLinerScalBufWithFade,
                                BiLinerBlendLinesWithFade, BiLinerBlendLinesWithFadeOver, WithFade>;

// Calls body(scaling) with the row scaling of a visible fade class: faded, or full.
template <class Body>
void WithScalingOf(FadeClass fadeClass, int fade, const DWORD* scaleX, int width, int height,
                   int srcPitch, Body body) {
  if (fadeClass == FadeClass::kFaded)
    body(FadedScaling(scaleX, width, height, srcPitch, WithFade{fade}));
  else
    body(PlainScaling(scaleX, width, height, srcPitch, NoFade{}));
}

// Composites of a row T (the source row, or the scaled one) with the background row B into the
// destination row D, n pixels each, and on write-back into B as well. The fill and copy kernels
// are always the vector ones; the mix kernels only read T. The scratch row, where a step needs
// one, holds n pixels.
struct BackgroundRow {
  DWORD* D;
  DWORD* B;
  const DWORD* T;
  int n;
  int fade;
  DWORD* scratch;
  DWORD* Top() const { return const_cast<DWORD*>(T); }
};
using BackgroundStep = void (*)(const BackgroundRow& row);

// Steps by mode (BLT_COPY, BLT_MIX, BLT_MIX_NOT or any other: ModeIndex) and write-back:
// [mode][writeBack].
using BackgroundSteps = BackgroundStep[3][2];

inline int ModeIndex(DWORD mode) { return mode == BLT_COPY ? 0 : mode == BLT_MIX ? 1 : 2; }

// The unfaded steps both composites take.
namespace background {

inline void Copy(const BackgroundRow& r) { MMX_FastMemcpy(r.D, r.T, r.n); }
inline void CopyWritingBack(const BackgroundRow& r) {
  MMX_FastMemcpy(r.B, r.T, r.n);
  MMX_FastMemcpy(r.D, r.B, r.n);
}
inline void Over(const BackgroundRow& r) { MMX_ColorMixBuf(r.B, r.Top(), r.D, r.n); }
// T over B into D, and into B where T is visible: B ends as D does.
inline void OverWritingBack(const BackgroundRow& r) {
  MMX_ColorMixBufWriteBack(r.B, r.T, r.D, r.n);
}
inline void Under(const BackgroundRow& r) {
  MMX_ColorMixBuf(r.Top(), r.B, r.D, r.n);  // T is the bottom, the background the top
}
inline void UnderWritingBack(const BackgroundRow& r) {
  MMX_ColorMixBuf_Not(r.B, r.T, r.n);
  MMX_FastMemcpy(r.D, r.B, r.n);
}

}  // namespace background
}  // namespace kq_compose
