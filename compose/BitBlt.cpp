// BitBlt and its two forms: the row-parallel _BitBltWithoutLock and the single-threaded
// BitBltOrig. Both place the rows with PlaceBlit and choose the same job and kernel; only the
// loop that runs the job differs.
#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/kernels/KQKernels.h>

#include "buffer/RecordCheck.h"
#include "compose/BlitGeometry.h"
#include "compose/BltJobs.h"
#include "compose/ParallelRows.h"
#include "kernels/StreamingStores.h"
#include "kernels/Kernels.h"

namespace kq_compose {
namespace {

constexpr unsigned kChunks = 4;

// Waking the workers costs more than a small blit takes. Below this much work the row-parallel
// blit runs its chunks on the caller's thread, in order: the same chunks, rows and pixels. A
// blended pixel counts as 4 copied or filled ones; measured with caches flushed, 4 workers
// start to beat 1 at about 300 Ki blended and 1 Mi copied pixels (bench/targets_bench, sweep).
constexpr int64_t kParallelWork = int64_t{1} << 20;
constexpr int64_t kCopyWeight = 1;
constexpr int64_t kBlendWeight = 4;

// The loops of the two forms: `Run()(count, grain, job, work)` runs the job over [0, count);
// work is the pixel count, weighted for blends.
struct Parallel {
  template <class Job>
  void operator()(unsigned count, unsigned grain, const Job& job, int64_t work) const {
    if (work < kParallelWork)
      RunSerial(count, job);
    else
      RunParallel(count, grain, job);
  }
};

struct Serial {
  template <class Job>
  void operator()(unsigned count, unsigned, const Job& job, int64_t) const {
    RunSerial(count, job);
  }
};

// A placed blit: where its rows are.
struct BlitRows {
  DWORD* dest;
  const DWORD* source;
  std::ptrdiff_t destStep, sourceStep;
  int width, rows, fade;
  int64_t Pixels() const { return int64_t{width} * rows; }
};

template <class Job, class Run>
void FillRows(const BlitRows& r) {
  const unsigned rows = static_cast<unsigned>(r.rows);
  Run()(rows, (rows + 3) / 4, Job(r.dest, r.destStep, r.width), r.Pixels());
}

template <class Job, int64_t Weight, class Run>
void CopyRows(const BlitRows& r) {
  Run()(kChunks, 1,
        Job(r.dest, r.source, r.destStep, r.sourceStep, r.width, r.rows,
            Job::FadeArgument::Of(r.fade)),
        r.Pixels() * Weight);
}

using TwoRowKernel = void (*)(DWORD*, const DWORD*, int);

// The job and kernel by fade class, mode (BLT_COPY, BLT_MIX, any other) and the destination's
// BUFFER_FLAG_MMX. An invisible blend draws nothing. A switch, not a table of functions: the
// call stays direct, and an indirect one before every blit cost the 400x100 tag of
// bench/targets_bench about 8% with the caches flushed.
template <class Run>
void DrawRows(const BlitRows& r, FadeClass fadeClass, DWORD mode, bool mmx) {
  switch (fadeClass) {
    case FadeClass::kInvisible:
      if (mode != BLT_COPY) return;
      if (mmx)
        FillRows<BltFuncSet<MMX_FastMemset>, Run>(r);
      else
        FillRows<BltFuncSet2<dmemset>, Run>(r);
      return;
    case FadeClass::kFaded:
      if (mode == BLT_COPY)
        CopyRows<BltFuncCopyWithFadeNew<MMX_FastMemcpyWithFade, kChunks>, kCopyWeight, Run>(r);
      else if (mode == BLT_MIX)
        CopyRows<BltFuncCopyWithFadeNew<MMX_ColorMixBufWithFade, kChunks>, kBlendWeight, Run>(r);
      else
        CopyRows<BltFuncCopyWithFadeNew<MMX_ColorMixBufWithFade_Not, kChunks>, kBlendWeight,
                 Run>(r);
      return;
    case FadeClass::kFull:
      if (mode == BLT_COPY && mmx && kq_kernels::StreamsTheDestination(r.Pixels() * sizeof(DWORD)))
        CopyRows<BltFuncCopyNew<StreamMemcpy, kChunks>, kCopyWeight, Run>(r);
      else if (mode == BLT_COPY && mmx)
        CopyRows<BltFuncCopyNew<MMX_FastMemcpy, kChunks>, kCopyWeight, Run>(r);
      else if (mode == BLT_COPY)
        CopyRows<BltFuncCopyNew<dmemcpy, kChunks>, kCopyWeight, Run>(r);
      else if (mode == BLT_MIX)
        CopyRows<BltFuncCopyNew<static_cast<TwoRowKernel>(MMX_ColorMixBuf), kChunks>,
                 kBlendWeight, Run>(r);
      else
        CopyRows<BltFuncCopyNew<MMX_ColorMixBuf_Not, kChunks>, kBlendWeight, Run>(r);
      return;
  }
}

template <class Run>
int Blit(KQBuffer& dest, LONG x, LONG y, KQBuffer* source, LONG srcLeft, LONG srcTop,
         LONG srcRight, LONG srcBottom, DWORD mode, int fade, const RECT* clip, FIELD field) {
  if (!kq_buffer::AcceptsRecords({&dest, source})) return 0;
  // A destination without pixels (as a failed Create leaves it, with its new size) takes nothing.
  if (!dest.m_pBits) return 0;
  const BlitGeometry g = PlaceBlit(dest.m_nWidth, dest.m_nHeight, x, y, source, srcLeft, srcTop,
                                   srcRight, srcBottom, clip, field);
  if (!g.ok) return 0;
  // Both lie inside 32-bit buffers.
  DrawRows<Run>(BlitRows{PixelAt(dest, g.destColumn, g.destRow),
                         PixelAt(*source, g.sourceColumn, g.sourceRow),
                         static_cast<std::ptrdiff_t>(g.step) * dest.m_nPitch,
                         static_cast<std::ptrdiff_t>(g.step) * source->m_nPitch,
                         static_cast<int>(g.width), static_cast<int>(g.rows), fade},
                ClassifyFade(fade), mode, (dest.m_dwFlags & BUFFER_FLAG_MMX) != 0);
  return 1;
}

}  // namespace
}  // namespace kq_compose

int CKQBuffer::BitBlt(LONG x, LONG y, KQBuffer* source, LONG srcLeft, LONG srcTop, LONG srcRight,
                      LONG srcBottom, DWORD mode, int fade, const RECT* clip, FIELD field) {
  if (mode == BLT_COPY)
    return BitBltOrig(x, y, source, srcLeft, srcTop, srcRight, srcBottom, mode, fade, clip, field);
  return _BitBltWithoutLock(x, y, source, srcLeft, srcTop, srcRight, srcBottom, mode, fade, clip,
                            field);
}

int CKQBuffer::BitBlt(POINT* position, KQBuffer* source, const RECT* sourceRect, DWORD mode,
                      int fade, const RECT* clip, FIELD field) {
  // A missing position is refused like a missing source rather than read through.
  if (!position || !source || !source->m_pBits) return 0;
  const RECT whole{0, 0, source->m_nWidth, source->m_nHeight};
  const RECT& r = sourceRect ? *sourceRect : whole;
  return _BitBltWithoutLock(position->x, position->y, source, r.left, r.top, r.right, r.bottom,
                            mode, fade, clip, field);
}

int CKQBuffer::BitBltOrig(LONG x, LONG y, KQBuffer* source, LONG srcLeft, LONG srcTop,
                          LONG srcRight, LONG srcBottom, DWORD mode, int fade, const RECT* clip,
                          FIELD field) {
  return kq_compose::Blit<kq_compose::Serial>(*this, x, y, source, srcLeft, srcTop, srcRight,
                                           srcBottom, mode, fade, clip, field);
}

int CKQBuffer::_BitBltWithoutLock(LONG x, LONG y, KQBuffer* source, LONG srcLeft, LONG srcTop,
                                  LONG srcRight, LONG srcBottom, DWORD mode, int fade,
                                  const RECT* clip, FIELD field) {
  return kq_compose::Blit<kq_compose::Parallel>(*this, x, y, source, srcLeft, srcTop, srcRight,
                                           srcBottom, mode, fade, clip, field);
}
