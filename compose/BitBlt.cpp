// BitBlt and its two forms: the row-parallel _BitBltWithoutLock and the single-threaded
// BitBltOrig. Both place the rows with PlaceBlit and choose the same job and kernel; only the
// loop that runs the job differs.
#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/kernels/KQKernels.h>

#include "compose/BlitGeometry.h"
#include "compose/BltJobs.h"
#include "compose/ParallelRows.h"
#include "kernels/Kernels.h"

namespace kq_compose {
namespace {

constexpr unsigned kChunks = 4;

// Waking the workers costs more than a small blit takes. Below this much work the row-parallel
// blit runs its chunks on the caller's thread, in order: the same chunks, rows and pixels. A
// blended pixel counts as 16 copied or filled ones; measured with caches flushed, 4 workers
// start to beat 1 at about 64 Ki blended and 1 Mi copied pixels (bench/targets_bench, sweep).
constexpr int64_t kParallelWork = int64_t{1} << 20;
constexpr int64_t kBlendWeight = 16;

// Draws the placed rows with the job and kernel chosen by fade class, mode and the
// destination's BUFFER_FLAG_MMX. `run(count, grain, job, work)` runs the job over [0, count);
// work is the pixel count, weighted for blends.
template <class Run>
void DrawRows(KQBuffer& dest, const KQBuffer& source, const BlitGeometry& g, DWORD mode,
              int fade, Run run) {
  DWORD* d = PixelAt(dest, g.destColumn, g.destRow);
  const DWORD* s = PixelAt(source, g.sourceColumn, g.sourceRow);
  const std::ptrdiff_t dStep = static_cast<std::ptrdiff_t>(g.step) * dest.m_nPitch;
  const std::ptrdiff_t sStep = static_cast<std::ptrdiff_t>(g.step) * source.m_nPitch;
  const int width = static_cast<int>(g.width);  // both lie inside 32-bit buffers
  const int rows = static_cast<int>(g.rows);
  const bool mmx = (dest.m_dwFlags & BUFFER_FLAG_MMX) != 0;
  const int64_t copyWork = g.width * g.rows;
  const int64_t blendWork = copyWork * kBlendWeight;

  switch (ClassifyFade(fade)) {
    case FadeClass::kInvisible: {
      if (mode != BLT_COPY) return;  // an invisible blend draws nothing
      const unsigned grain = (static_cast<unsigned>(rows) + 3) / 4;
      if (mmx)
        run(rows, grain, BltFuncSet<MMX_FastMemset>(d, dStep, width), copyWork);
      else
        run(rows, grain, BltFuncSet2<dmemset>(d, dStep, width), copyWork);
      return;
    }
    case FadeClass::kFaded:
      if (mode == BLT_COPY)
        run(kChunks, 1,
            BltFuncCopyWithFadeNew<MMX_FastMemcpyWithFade, kChunks>(d, s, dStep, sStep, width,
                                                                    fade, rows),
            copyWork);
      else if (mode == BLT_MIX)
        run(kChunks, 1,
            BltFuncCopyWithFadeNew<MMX_ColorMixBufWithFade, kChunks>(d, s, dStep, sStep, width,
                                                                     fade, rows),
            blendWork);
      else
        run(kChunks, 1,
            BltFuncCopyWithFadeNew<MMX_ColorMixBufWithFade_Not, kChunks>(d, s, dStep, sStep,
                                                                         width, fade, rows),
            blendWork);
      return;
    case FadeClass::kFull:
      if (mode == BLT_COPY && mmx)
        run(kChunks, 1, BltFuncCopyNew<MMX_FastMemcpy, kChunks>(d, s, dStep, sStep, width, rows),
            copyWork);
      else if (mode == BLT_COPY)
        run(kChunks, 1, BltFuncCopyNew<dmemcpy, kChunks>(d, s, dStep, sStep, width, rows),
            copyWork);
      else if (mode == BLT_MIX)
        run(kChunks, 1, BltFuncCopyNew<MMX_ColorMixBuf, kChunks>(d, s, dStep, sStep, width, rows),
            blendWork);
      else
        run(kChunks, 1,
            BltFuncCopyNew<MMX_ColorMixBuf_Not, kChunks>(d, s, dStep, sStep, width, rows),
            blendWork);
      return;
  }
}

template <class Run>
int Blit(KQBuffer& dest, LONG x, LONG y, KQBuffer* source, LONG srcLeft, LONG srcTop,
         LONG srcRight, LONG srcBottom, DWORD mode, int fade, const RECT* clip, FIELD field,
         Run run) {
  // A destination without pixels (as a failed Create leaves it, with its new size) takes nothing.
  if (!dest.m_pBits) return 0;
  const BlitGeometry g = PlaceBlit(dest.m_nWidth, dest.m_nHeight, x, y, source, srcLeft, srcTop,
                                   srcRight, srcBottom, clip, field);
  if (!g.ok) return 0;
  DrawRows(dest, *source, g, mode, fade, run);
  return 1;
}

struct Parallel {
  template <class Job>
  void operator()(unsigned count, unsigned grain, const Job& job, int64_t work) const {
    if (work < kParallelWork)
      RunSerial(count, grain, job);
    else
      RunParallel(count, grain, job);
  }
};

struct Serial {
  template <class Job>
  void operator()(unsigned count, unsigned grain, const Job& job, int64_t) const {
    RunSerial(count, grain, job);
  }
};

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
  return kq_compose::Blit(*this, x, y, source, srcLeft, srcTop, srcRight, srcBottom, mode, fade,
                          clip, field, kq_compose::Serial());
}

int CKQBuffer::_BitBltWithoutLock(LONG x, LONG y, KQBuffer* source, LONG srcLeft, LONG srcTop,
                                  LONG srcRight, LONG srcBottom, DWORD mode, int fade,
                                  const RECT* clip, FIELD field) {
  return kq_compose::Blit(*this, x, y, source, srcLeft, srcTop, srcRight, srcBottom, mode, fade,
                          clip, field, kq_compose::Parallel());
}
