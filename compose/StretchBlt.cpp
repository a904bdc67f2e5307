// The parallel stretches: one task per drawn destination row, each built by a row scaler from
// the destination's cached scale tables and, for the blend modes, mixed into the destination.
#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/kernels/KQKernels.h>

#include "compose/BlitGeometry.h"
#include "compose/BltJobs.h"
#include "compose/OwnedPixels.h"
#include "compose/StretchBltFunc.h"
#include "compose/StretchGeometry.h"
#include "kernels/Kernels.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

namespace kq_compose {
namespace {

// Every row is a task of its own.
template <class Body>
void RunRows(const Body& body, int rowCount) {
  tbb::parallel_for(tbb::blocked_range<unsigned>(0, static_cast<unsigned>(rowCount), 1), body,
                    tbb::simple_partitioner());
}

// Everything a row body needs, worked out on the caller's thread.
struct StretchJob {
  DWORD* dst;
  DWORD* src;
  DWORD* scaleY;
  DWORD* scaleX;
  int width;
  int height;
  int dstPitch;
  int srcPitch;
  int rowStep;
  int rowCount;
  StretchScratch scratch;
};

template <auto Mixer, auto Parity>
void RunStretch(const StretchJob& job, FadeClass fadeClass, int fade) {
  if (fadeClass == FadeClass::kFaded) {
    RunRows(StretchBltFuncWithFade<LinerScalBufWithFade, MMX_BiLinerScalBufWithFade, Mixer, Parity>(
                job.dst, job.src, job.scaleY, job.scaleX, job.width, job.height, job.dstPitch,
                job.srcPitch, job.rowStep, fade, job.scratch),
            job.rowCount);
  } else {
    RunRows(StretchBltFunc<LinerScalBuf, MMX_BiLinerScalBuf, Mixer, Parity>(
                job.dst, job.src, job.scaleY, job.scaleX, job.width, job.height, job.dstPitch,
                job.srcPitch, job.rowStep, job.scratch),
            job.rowCount);
  }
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
    const ptrdiff_t rowStride = static_cast<ptrdiff_t>(destination.m_nPitch) * g.rowStep;
    if (destination.m_dwFlags & BUFFER_FLAG_MMX) {
      RunRows(BltFuncSet<MMX_FastMemset>(dst, rowStride, g.dstWidth), g.rowCount);
    } else {
      RunRows(BltFuncSet2<dmemset>(dst, rowStride, g.dstWidth), g.rowCount);
    }
    return 1;
  }

  // The blend modes build each row in a scratch row first. A bilinear stretch whose drawn rows
  // are at least as many as the source lines they read keeps the two last horizontally scaled
  // lines, as consecutive rows share them; one that shrinks would scale every line it keeps only
  // once and pay for the second pass. One part per thread slot, all allocated before the first
  // row is drawn.
  const bool scratchRow = mode != BLT_COPY;
  const bool bilinear = g.dstWidth > 1 && g.dstHeight > 1;
  const bool keepsLines =
      bilinear && static_cast<int64_t>(g.srcHeight) * g.rowStep <= g.dstHeight;
  OwnedPixels scratchBlock;
  StretchScratch scratch;
  const uint64_t words = StretchScratch::WordsPerThread(g.dstWidth, scratchRow, keepsLines);
  if (words) {
    const int slots = tbb::this_task_arena::max_concurrency();
    scratchBlock = AllocPixels(static_cast<uint64_t>(slots) * words);
    scratch = StretchScratch(scratchBlock.get(), g.dstWidth, scratchRow, keepsLines);
    scratch.ClearLines(slots);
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
  StretchRequest request{left, top, right, bottom, srcLeft, srcTop, srcRight, srcBottom};
  if (!kq_compose::CompleteStretchRequest(source, &request)) return 0;
  return kq_compose::Stretch<AdjustField>(*this, source, request, mode, fade, clip, field);
}
