// The blit composited with a background buffer read at the destination's coordinates, with the
// result optionally stored back into the background. Rows run one after another on the caller's
// thread; the fill and copy kernels are always the vector ones.
#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/kernels/KQKernels.h>

#include "compose/BlitGeometry.h"
#include "compose/OwnedPixels.h"
#include "kernels/Kernels.h"

#include <cstddef>

using kq_compose::ClassifyFade;
using kq_compose::FadeClass;
using kq_compose::PixelAt;

namespace {

// One row of the composite: S the source row, B the background row, D the destination row.
struct BkRowAction {
  FadeClass fadeClass;
  DWORD mode;
  int fade;
  bool writeBack;
  DWORD* scratch;  // only for the faded blend behind the background without write-back

  void operator()(DWORD* D, DWORD* B, const DWORD* S, int n) const {
    if (fadeClass == FadeClass::kInvisible) {
      if (mode != BLT_COPY) {
        MMX_FastMemcpy(D, B, n);
        return;
      }
      MMX_FastMemset(D, 0, n);
      if (writeBack) MMX_FastMemset(B, 0, n);
      return;
    }
    const bool faded = fadeClass == FadeClass::kFaded;
    if (mode == BLT_COPY) {
      DWORD* target = writeBack ? B : D;
      if (faded) {
        MMX_FastMemcpyWithFade(target, S, n, fade);
      } else {
        MMX_FastMemcpy(target, S, n);
      }
      if (writeBack) MMX_FastMemcpy(D, B, n);
    } else if (mode == BLT_MIX) {
      // The source row is only read by the mix kernels.
      DWORD* top = const_cast<DWORD*>(S);
      if (faded) {
        if (writeBack) {
          MMX_FadeColorMixBufWriteBack(B, S, D, fade, n);
        } else {
          MMX_FadeColorMixBuf(B, top, D, static_cast<DWORD>(fade), n);
        }
      } else if (writeBack) {
        MMX_ColorMixBufWriteBack(B, S, D, n);
      } else {
        MMX_ColorMixBuf(B, top, D, n);
      }
    } else if (faded) {  // BLT_MIX_NOT
      if (writeBack) {
        MMX_ColorMixBufWithFade_Not(B, S, n, fade);
        MMX_FastMemcpy(D, B, n);
      } else {
        MMX_FastMemcpy(scratch, B, n);
        MMX_ColorMixBufWithFade_Not(scratch, S, n, fade);
        MMX_FastMemcpy(D, scratch, n);
      }
    } else if (writeBack) {
      MMX_ColorMixBuf_Not(B, S, n);
      MMX_FastMemcpy(D, B, n);
    } else {
      MMX_ColorMixBuf(const_cast<DWORD*>(S), B, D, n);  // the source behind the background
    }
  }
};

}  // namespace

int CKQBuffer::BitBltWithBk(LONG x, LONG y, KQBuffer* source, KQBuffer* background, LONG srcLeft,
                            LONG srcTop, LONG srcRight, LONG srcBottom, DWORD mode, int fade,
                            const RECT* clip, FIELD field, int writeBack) {
  return _BitBltWithBk(x, y, source, background, srcLeft, srcTop, srcRight, srcBottom, mode, fade,
                       clip, field, writeBack);
}

int CKQBuffer::_BitBltWithBk(LONG x, LONG y, KQBuffer* source, KQBuffer* background, LONG srcLeft,
                             LONG srcTop, LONG srcRight, LONG srcBottom, DWORD mode, int fade,
                             const RECT* clip, FIELD field, int writeBack) {
  // A destination without pixels (as a failed Create leaves it, with its new size) takes nothing,
  // as in the plain blit.
  if (!m_pBits || !background || !background->m_pBits) return 0;
  const kq_compose::BlitGeometry g = kq_compose::PlaceBlit(
      m_nWidth, m_nHeight, x, y, source, srcLeft, srcTop, srcRight, srcBottom, clip, field);
  if (!g.ok) return 0;

  const FadeClass fadeClass = ClassifyFade(fade);
  // Modes outside the three have nothing defined to draw; the background copy of an invisible
  // fade still applies to them.
  if (fadeClass != FadeClass::kInvisible && mode != BLT_COPY && mode != BLT_MIX &&
      mode != BLT_MIX_NOT) {
    return 1;
  }
  const int width = static_cast<int>(g.width);
  OwnedPixels scratchRow;
  if (fadeClass == FadeClass::kFaded && mode == BLT_MIX_NOT && !writeBack) {
    scratchRow = AllocPixels(static_cast<uint64_t>(width));
  }
  const BkRowAction action{fadeClass, mode, fade, writeBack != 0, scratchRow.get()};

  // The background is addressed at the destination's coordinates.
  DWORD* dst = PixelAt(*this, g.destColumn, g.destRow);
  DWORD* bk = PixelAt(*background, g.destColumn, g.destRow);
  const DWORD* src = PixelAt(*source, g.sourceColumn, g.sourceRow);
  const ptrdiff_t dstStride = static_cast<ptrdiff_t>(m_nPitch) * g.step;
  const ptrdiff_t bkStride = static_cast<ptrdiff_t>(background->m_nPitch) * g.step;
  const ptrdiff_t srcStride = static_cast<ptrdiff_t>(source->m_nPitch) * g.step;
  for (int64_t i = 0; i < g.rows; ++i, dst += dstStride, bk += bkStride, src += srcStride) {
    action(dst, bk, src, width);
  }
  return 1;
}
