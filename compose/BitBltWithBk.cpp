// The blit composited with a background buffer read at the destination's coordinates, with the
// result optionally stored back into the background. Rows run one after another on the caller's
// thread; the fill and copy kernels are always the vector ones.
#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/kernels/KQKernels.h>
#include <KQCommon/platform/Memory.h>

#include "buffer/RecordCheck.h"
#include "compose/BlitGeometry.h"
#include "compose/RowSteps.h"
#include "kernels/Kernels.h"

#include <cstddef>

using kq_compose::BackgroundRow;
using kq_compose::BackgroundSteps;
using kq_compose::ClassifyFade;
using kq_compose::FadeClass;
using kq_compose::PixelAt;

namespace {

namespace bk = kq_compose::background;

// The steps of this composite that the stretch does not share: the invisible fade, the faded
// source, and the mix that writes the destination and the background in one pass.
void Clear(const BackgroundRow& r) { MMX_FastMemset(r.D, 0, r.n); }
void ClearWritingBack(const BackgroundRow& r) {
  MMX_FastMemset(r.D, 0, r.n);
  MMX_FastMemset(r.B, 0, r.n);
}
void ShowBackground(const BackgroundRow& r) { MMX_FastMemcpy(r.D, r.B, r.n); }
void FadedCopy(const BackgroundRow& r) { MMX_FastMemcpyWithFade(r.D, r.T, r.n, r.fade); }
void FadedCopyWritingBack(const BackgroundRow& r) {
  MMX_FastMemcpyWithFade(r.B, r.T, r.n, r.fade);
  MMX_FastMemcpy(r.D, r.B, r.n);
}
void FadedOver(const BackgroundRow& r) {
  MMX_FadeColorMixBuf(r.B, r.Top(), r.D, static_cast<DWORD>(r.fade), r.n);
}
void FadedOverWritingBack(const BackgroundRow& r) {
  MMX_FadeColorMixBufWriteBack(r.B, r.T, r.D, r.fade, r.n);
}
void FadedUnder(const BackgroundRow& r) {
  MMX_FastMemcpy(r.scratch, r.B, r.n);
  MMX_ColorMixBufWithFade_Not(r.scratch, r.T, r.n, r.fade);
  MMX_FastMemcpy(r.D, r.scratch, r.n);
}
void FadedUnderWritingBack(const BackgroundRow& r) {
  MMX_ColorMixBufWithFade_Not(r.B, r.T, r.n, r.fade);
  MMX_FastMemcpy(r.D, r.B, r.n);
}

// [fade class][mode][write-back]; under an invisible fade every mode but BLT_COPY shows the
// background.
const BackgroundSteps kSteps[3] = {
    /* invisible */ {{Clear, ClearWritingBack},
                     {ShowBackground, ShowBackground},
                     {ShowBackground, ShowBackground}},
    /* faded */ {{FadedCopy, FadedCopyWritingBack},
                 {FadedOver, FadedOverWritingBack},
                 {FadedUnder, FadedUnderWritingBack}},
    /* full */ {{bk::Copy, bk::CopyWritingBack},
                {bk::Over, bk::OverWritingBack},
                {bk::Under, bk::UnderWritingBack}},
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
  if (!kq_buffer::AcceptsRecords({this, source, background})) return 0;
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
  KQOwned<DWORD[]> scratchRow;
  if (fadeClass == FadeClass::kFaded && mode == BLT_MIX_NOT && !writeBack) {
    scratchRow.reset(KQAllocArray<DWORD>(static_cast<uint64_t>(width)));
  }
  const auto step =
      kSteps[static_cast<int>(fadeClass)][kq_compose::ModeIndex(mode)][writeBack ? 1 : 0];

  // The background is addressed at the destination's coordinates.
  DWORD* dst = PixelAt(*this, g.destColumn, g.destRow);
  DWORD* bk = PixelAt(*background, g.destColumn, g.destRow);
  const DWORD* src = PixelAt(*source, g.sourceColumn, g.sourceRow);
  const ptrdiff_t dstStride = static_cast<ptrdiff_t>(m_nPitch) * g.step;
  const ptrdiff_t bkStride = static_cast<ptrdiff_t>(background->m_nPitch) * g.step;
  const ptrdiff_t srcStride = static_cast<ptrdiff_t>(source->m_nPitch) * g.step;
  for (int64_t i = 0; i < g.rows; ++i, dst += dstStride, bk += bkStride, src += srcStride) {
    step({dst, bk, src, width, fade, scratchRow.get()});
  }
  return 1;
}
