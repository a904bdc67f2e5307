// The parallel stretches: one task per drawn destination row, each built by a row scaler from
// the destination's cached scale tables and, for the blend modes, mixed into the destination.
#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/kernels/KQKernels.h>

#include "buffer/RecordCheck.h"
#include "compose/BlitGeometry.h"
#include "compose/BltJobs.h"
#include "compose/ParallelRows.h"
#include "compose/RowSteps.h"
#include "compose/StretchBltFunc.h"
#include "compose/StretchGeometry.h"
#include "kernels/Kernels.h"

#include <optional>
#include <type_traits>

namespace kq_compose {
namespace {

// The bodies the stretches run are the named instances.
static_assert(std::is_same_v<StretchRows<PlainScaling, nullptr, AdjustField>,
                             StretchBltFunc<LinerScalBuf, MMX_BiLinerScalBuf, nullptr, AdjustField>>);
static_assert(std::is_same_v<StretchRows<FadedScaling, nullptr, AdjustField>,
                             StretchBltFuncWithFade<LinerScalBufWithFade, MMX_BiLinerScalBufWithFade,
                                                    nullptr, AdjustField>>);

// Everything a row body needs, worked out on the caller's thread.
struct StretchJob {
  DWORD* dst;
  const DWORD* src;
  const DWORD* scaleY;
  const DWORD* scaleX;
  int width;
  int height;
  int dstPitch;
  int srcPitch;
  int rowStep;
  int rowCount;
  StretchScratch scratch;
};

// Every row is a task of its own.
template <auto Mixer, auto Parity>
void RunStretch(const StretchJob& job, FadeClass fadeClass, int fade) {
  WithScalingOf(fadeClass, fade, job.scaleX, job.width, job.height, job.srcPitch,
                [&](const auto& scaling) {
                  using Scaling = std::decay_t<decltype(scaling)>;
                  RunEachInParallel(static_cast<unsigned>(job.rowCount),
                                    StretchRows<Scaling, Mixer, Parity>(
                                        job.dst, job.src, job.scaleY, job.dstPitch, job.srcPitch,
                                        job.rowStep, scaling, job.scratch));
                });
}

template <auto Parity>
int Stretch(CKQBuffer& destination, KQBuffer* source, const StretchRequest& request, DWORD mode,
            int fade, const RECT* clip, FIELD field) {
  StretchGeometry g;
  if (!ComputeStretchGeometry(destination, *source, request, clip, field, &g)) return 0;
  BuildScaleTables(destination, g);

  DWORD* dst = PixelAt(destination, g.dstLeft, g.dstTop);
  const FadeClass fadeClass = ClassifyFade(fade);
  if (fadeClass == FadeClass::kInvisible) {
    if (mode != BLT_COPY) return 1;
    const unsigned rows = static_cast<unsigned>(g.rowCount);
    const ptrdiff_t rowStride = static_cast<ptrdiff_t>(destination.m_nPitch) * g.rowStep;
    if (destination.m_dwFlags & BUFFER_FLAG_MMX) {
      RunEachInParallel(rows, BltFuncSet<MMX_FastMemset>(dst, rowStride, g.dstWidth));
    } else {
      RunEachInParallel(rows, BltFuncSet2<dmemset>(dst, rowStride, g.dstWidth));
    }
    return 1;
  }

  // A bilinear stretch whose drawn rows are at least as many as the source lines they read keeps
  // the two last horizontally scaled lines, as consecutive rows share them; one that shrinks
  // would scale every line it keeps only once and pay for the second pass. The blend modes build
  // each row in a scratch row first, but for BLT_MIX from kept lines, whose second pass lays the
  // row over the destination as it blends. Each thread that draws rows has a part of its own.
  const bool bilinear = !ScalesNearest(g.dstWidth, g.dstHeight);
  const bool keepsLines =
      bilinear && static_cast<int64_t>(g.srcHeight) * g.rowStep <= g.dstHeight;
  const bool scratchRow = mode != BLT_COPY && !(mode == BLT_MIX && keepsLines);
  StretchScratch scratch(g.dstWidth, scratchRow, keepsLines);
  std::optional<ThreadParts> parts;
  if (scratch.PartWords()) {
    parts.emplace(scratch.PartWords(), &StretchScratch::Prepare, &scratch);
    parts->Local();  // the caller's part, before any row is drawn
    scratch.UseParts(&*parts);
  }

  const StretchJob job{dst,
                       PixelAt(*source, g.srcLeft, g.srcTop),
                       destination.m_pScaleY,
                       destination.m_pScaleX,
                       g.dstWidth,
                       g.dstHeight,
                       destination.m_nPitch,
                       source->m_nPitch,
                       g.rowStep,
                       g.rowCount,
                       scratch};
  if (mode == BLT_COPY) {
    RunStretch<nullptr, Parity>(job, fadeClass, fade);
  } else if (mode == BLT_MIX) {
    RunStretch<static_cast<RowMixer>(MMX_ColorMixBuf), Parity>(job, fadeClass, fade);
  } else {
    RunStretch<static_cast<RowMixer>(MMX_ColorMixBuf_Not), Parity>(job, fadeClass, fade);
  }
  return 1;
}

}  // namespace
}  // namespace kq_compose

using kq_compose::StretchRequest;

int CKQBuffer::StretchBlt(LONG left, LONG top, LONG right, LONG bottom, KQBuffer* source,
                          LONG srcLeft, LONG srcTop, LONG srcRight, LONG srcBottom, DWORD mode,
                          int fade, const RECT* clip, FIELD field) {
  if (!kq_buffer::AcceptsRecords({this, source})) return 0;
  StretchRequest request{left, top, right, bottom, srcLeft, srcTop, srcRight, srcBottom};
  if (!kq_compose::CompleteStretchRequest(source, &request)) return 0;
  if (kq_compose::StretchIsSameSize(request)) {
    return _BitBltWithoutLock(left, top, source, request.srcLeft, request.srcTop, request.srcRight,
                              request.srcBottom, mode, fade, clip, field);
  }
  return kq_compose::Stretch<nullptr>(*this, source, request, mode, fade, clip, field);
}

int CKQBuffer::StretchBltForField(LONG left, LONG top, LONG right, LONG bottom, KQBuffer* source,
                                  LONG srcLeft, LONG srcTop, LONG srcRight, LONG srcBottom,
                                  DWORD mode, int fade, const RECT* clip, FIELD field) {
  if (!kq_buffer::AcceptsRecords({this, source})) return 0;
  StretchRequest request{left, top, right, bottom, srcLeft, srcTop, srcRight, srcBottom};
  if (!kq_compose::CompleteStretchRequest(source, &request)) return 0;
  return kq_compose::Stretch<AdjustField>(*this, source, request, mode, fade, clip, field);
}
