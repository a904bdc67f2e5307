// The stretch composited with a background buffer: each scaled row is built in one scratch row,
// then combined with the background row into the destination (and, on request, the background).
// Rows run one after another on the caller's thread.
#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/kernels/KQKernels.h>

#include "compose/BlitGeometry.h"
#include "compose/OwnedPixels.h"
#include "compose/StretchGeometry.h"

#include <cstddef>

using kq_compose::ClassifyFade;
using kq_compose::FadeClass;
using kq_compose::PixelAt;

int CKQBuffer::StretchBltWithBk(LONG left, LONG top, LONG right, LONG bottom, KQBuffer* source,
                                KQBuffer* background, LONG srcLeft, LONG srcTop, LONG srcRight,
                                LONG srcBottom, DWORD mode, int fade, const RECT* clip, FIELD field,
                                int writeBack) {
  kq_compose::StretchRequest request{left,    top,    right,    bottom,
                                     srcLeft, srcTop, srcRight, srcBottom};
  if (!kq_compose::CompleteStretchRequest(source, &request) || !background || !background->m_pBits)
    return 0;
  if (kq_compose::StretchIsSameSize(request)) {
    return _BitBltWithBk(left, top, source, background, request.srcLeft, request.srcTop,
                         request.srcRight, request.srcBottom, mode, fade, clip, field, writeBack);
  }

  kq_compose::StretchGeometry g;
  if (!kq_compose::ComputeStretchGeometry(*this, *source, request, clip, field, &g)) return 0;
  kq_compose::BuildScaleTables(*this, g);

  const int dw = g.dstWidth;
  const ptrdiff_t dstStride = static_cast<ptrdiff_t>(m_nPitch) * g.rowStep;
  const ptrdiff_t bkStride = static_cast<ptrdiff_t>(background->m_nPitch) * g.rowStep;
  // The background is addressed at the destination's coordinates.
  DWORD* dst = PixelAt(*this, g.dstLeft, g.dstTop);
  DWORD* bk = PixelAt(*background, g.dstLeft, g.dstTop);
  const DWORD* src = PixelAt(*source, g.srcLeft, g.srcTop);

  const FadeClass fadeClass = ClassifyFade(fade);
  if (fadeClass == FadeClass::kInvisible) {
    // Only a copy has something to draw: cleared rows. The background keeps its pixels.
    if (mode == BLT_COPY) {
      for (int r = 0; r < g.dstHeight; r += g.rowStep, dst += dstStride) MMX_FastMemset(dst, 0, dw);
    }
    return 1;
  }
  if (mode != BLT_COPY && mode != BLT_MIX && mode != BLT_MIX_NOT) return 1;

  const OwnedPixels scratchRow = AllocPixels(static_cast<uint64_t>(dw));
  DWORD* scaled = scratchRow.get();
  const bool nearest = dw == 1 || g.dstHeight == 1;
  const bool faded = fadeClass == FadeClass::kFaded;
  for (int r = 0; r < g.dstHeight; r += g.rowStep, dst += dstStride, bk += bkStride) {
    const DWORD entry = m_pScaleY[r];
    const DWORD* line = src + static_cast<ptrdiff_t>(entry & 0xFFFF) * source->m_nPitch;
    const DWORD lowerWeight = entry >> 16;
    if (nearest) {
      if (faded) {
        LinerScalBufWithFade(scaled, line, m_pScaleX, dw, fade);
      } else {
        LinerScalBuf(scaled, line, m_pScaleX, dw);
      }
    } else if (faded) {
      MMX_BiLinerScalBufWithFade(scaled, line, m_pScaleX, source->m_nPitch, dw, lowerWeight, fade);
    } else {
      MMX_BiLinerScalBuf(scaled, line, m_pScaleX, source->m_nPitch, dw, lowerWeight);
    }

    if (mode == BLT_COPY) {
      if (writeBack) {
        MMX_FastMemcpy(bk, scaled, dw);
        MMX_FastMemcpy(dst, bk, dw);
      } else {
        MMX_FastMemcpy(dst, scaled, dw);
      }
    } else if (mode == BLT_MIX) {
      if (writeBack) {
        MMX_ColorMixBuf(bk, scaled, dw);
        MMX_FastMemcpy(dst, bk, dw);
      } else {
        MMX_ColorMixBuf(bk, scaled, dst, dw);
      }
    } else if (writeBack) {
      MMX_ColorMixBuf_Not(bk, scaled, dw);
      MMX_FastMemcpy(dst, bk, dw);
    } else {
      MMX_ColorMixBuf(scaled, bk, dst, dw);  // the scaled row behind the background
    }
  }
  return 1;
}
