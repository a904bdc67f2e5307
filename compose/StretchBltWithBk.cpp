// The stretch composited with a background buffer: each scaled row is built in one scratch row,
// then combined with the background row into the destination (and, on request, the background).
// Rows run one after another on the caller's thread.
#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/kernels/KQKernels.h>
#include <KQCommon/platform/Memory.h>

#include "buffer/RecordCheck.h"
#include "compose/BlitGeometry.h"
#include "compose/BltJobs.h"
#include "compose/ParallelRows.h"
#include "compose/RowSteps.h"
#include "compose/StretchGeometry.h"

#include <cstddef>

using kq_compose::BackgroundRow;
using kq_compose::BackgroundSteps;
using kq_compose::ClassifyFade;
using kq_compose::FadeClass;
using kq_compose::PixelAt;

namespace {

namespace bk = kq_compose::background;

// [mode][write-back], after the fade has gone into the scaled row.
const BackgroundSteps kSteps = {
    {bk::Copy, bk::CopyWritingBack},
    {bk::Over, bk::OverWritingBack},
    {bk::Under, bk::UnderWritingBack},
};

}  // namespace

int CKQBuffer::StretchBltWithBk(LONG left, LONG top, LONG right, LONG bottom, KQBuffer* source,
                                KQBuffer* background, LONG srcLeft, LONG srcTop, LONG srcRight,
                                LONG srcBottom, DWORD mode, int fade, const RECT* clip, FIELD field,
                                int writeBack) {
  if (!kq_buffer::AcceptsRecords({this, source, background})) return 0;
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
      kq_compose::RunSerial(static_cast<unsigned>(g.rowCount),
                            kq_compose::BltFuncSet<MMX_FastMemset>(dst, dstStride, dw));
    }
    return 1;
  }
  if (mode != BLT_COPY && mode != BLT_MIX && mode != BLT_MIX_NOT) return 1;

  const KQOwned<DWORD[]> scratchRow(KQAllocArray<DWORD>(static_cast<uint64_t>(dw)));
  DWORD* scaled = scratchRow.get();
  const kq_compose::BackgroundStep step = kSteps[kq_compose::ModeIndex(mode)][writeBack ? 1 : 0];
  kq_compose::WithScalingOf(
      fadeClass, fade, m_pScaleX, dw, g.dstHeight, source->m_nPitch, [&](const auto& scaling) {
        for (int r = 0; r < g.dstHeight; r += g.rowStep, dst += dstStride, bk += bkStride) {
          const DWORD entry = m_pScaleY[r];
          const DWORD* line = src + static_cast<ptrdiff_t>(entry & 0xFFFF) * source->m_nPitch;
          scaling.Scale(scaled, line, entry >> 16);
          step({dst, bk, scaled, dw, fade, nullptr});
        }
      });
  return 1;
}
