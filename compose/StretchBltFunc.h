// Row bodies of the parallel stretch: each destination row is built from one or two source lines
// by a row scaler and, for the blend modes, laid over or behind the destination by a mixer.
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/task_arena.h>

#include <cstddef>
#include <type_traits>

namespace kq_compose {

using NearestScaler = void (*)(DWORD* dst, const DWORD* srcLine, const DWORD* scaleX, int count);
using BilinearScaler = void (*)(DWORD* dst, const DWORD* srcLine, const DWORD* scaleX, int srcPitch,
                                int count, DWORD lowerWeight);
using FadeNearestScaler = void (*)(DWORD* dst, const DWORD* srcLine, const DWORD* scaleX, int count,
                                   int fade);
using FadeBilinearScaler = void (*)(DWORD* dst, const DWORD* srcLine, const DWORD* scaleX,
                                    int srcPitch, int count, DWORD lowerWeight, int fade);
using RowMixer = void (*)(DWORD* dst, const DWORD* src, int count);
using LineParity = void (*)(int row, DWORD& line);

// A mixer or line-parity argument is a function of the types above or nullptr for none; the
// choice is made from the argument's type, so it is settled at compile time.
template <auto F>
constexpr bool kIsNone = std::is_null_pointer_v<decltype(F)>;

template <auto Mixer>
constexpr bool kIsMixer = kIsNone<Mixer> || std::is_same_v<decltype(Mixer), RowMixer>;
template <auto Parity>
constexpr bool kIsLineParity = kIsNone<Parity> || std::is_same_v<decltype(Parity), LineParity>;

// Scratch rows for the blending bodies, one per thread slot of the task arena the stretch runs
// in. They are allocated before the first row is drawn, so an allocation failure never leaves a
// partly drawn frame, and a thread reuses its row for every row it draws.
class StretchScratch {
 public:
  StretchScratch() = default;
  StretchScratch(DWORD* rows, int rowLength) : m_pRows(rows), m_nRowLength(rowLength) {}
  DWORD* ForThisThread() const {
    return m_pRows +
           static_cast<ptrdiff_t>(tbb::this_task_arena::current_thread_index()) * m_nRowLength;
  }

 private:
  DWORD* m_pRows = nullptr;
  int m_nRowLength = 0;
};

namespace detail {

// Draws rows [begin, end) of a stretch. scaleRow(out, line, lowerWeight, nearest) builds one
// scaled row; the mixer, if any, then combines it with the destination row.
template <auto Mixer, auto Parity, class ScaleRow>
inline void DrawRows(unsigned begin, unsigned end, DWORD* dst, DWORD* src, const DWORD* scaleY,
                     int width, int height, int dstPitch, int srcPitch, int rowStep,
                     const StretchScratch& scratch, ScaleRow scaleRow) {
  const bool nearest = width == 1 || height == 1;
  DWORD* out = nullptr;
  if constexpr (!kIsNone<Mixer>) out = scratch.ForThisThread();
  for (unsigned i = begin; i < end; ++i) {
    const int d = static_cast<int>(i) * rowStep;
    const DWORD entry = scaleY[d];
    DWORD line = entry & 0xFFFF;
    const DWORD lowerWeight = entry >> 16;
    if constexpr (!kIsNone<Parity>) Parity(d, line);
    DWORD* srcLine = src + static_cast<ptrdiff_t>(line) * srcPitch;
    DWORD* dstRow = dst + static_cast<ptrdiff_t>(d) * dstPitch;
    if constexpr (kIsNone<Mixer>) out = dstRow;
    scaleRow(out, srcLine, lowerWeight, nearest);
    if constexpr (!kIsNone<Mixer>) Mixer(dstRow, out, width);
  }
}

}  // namespace detail

// One destination row per index of the range; row i is destination line i x rowStep of the
// drawn rectangle. Mixer and Parity may be nullptr (a copy; no line-parity adjustment).
template <NearestScaler Nearest, BilinearScaler Bilinear, auto Mixer, auto Parity>
class StretchBltFunc {
  static_assert(kIsMixer<Mixer> && kIsLineParity<Parity>, "mixer and line parity or nullptr");

 public:
  StretchBltFunc(DWORD* dst, DWORD* src, DWORD* scaleY, DWORD* scaleX, int width, int height,
                 int dstPitch, int srcPitch, int rowStep, StretchScratch scratch)
      : m_pDst(dst),
        m_pSrc(src),
        m_pScaleY(scaleY),
        m_pScaleX(scaleX),
        m_nHeight(height),
        m_nWidth(width),
        m_nDstPitch(dstPitch),
        m_nSrcPitch(srcPitch),
        m_nRowStep(rowStep),
        m_scratch(scratch) {}

  void operator()(const tbb::blocked_range<unsigned>& rows) const {
    DWORD* scaleX = m_pScaleX;
    const int width = m_nWidth, srcPitch = m_nSrcPitch;
    detail::DrawRows<Mixer, Parity>(rows.begin(), rows.end(), m_pDst, m_pSrc, m_pScaleY, m_nWidth,
                                    m_nHeight, m_nDstPitch, m_nSrcPitch, m_nRowStep, m_scratch,
                                    [=](DWORD* out, DWORD* line, DWORD lowerWeight, bool nearest) {
                                      if (nearest) {
                                        Nearest(out, line, scaleX, width);
                                      } else {
                                        Bilinear(out, line, scaleX, srcPitch, width, lowerWeight);
                                      }
                                    });
  }

 private:
  DWORD* m_pDst;
  DWORD* m_pSrc;
  DWORD* m_pScaleY;
  DWORD* m_pScaleX;
  int m_nHeight;
  int m_nWidth;
  int m_nDstPitch;
  int m_nSrcPitch;
  int m_nRowStep;
  StretchScratch m_scratch;
};

// As StretchBltFunc, with the alpha of every scaled pixel multiplied by fade / 256.
template <FadeNearestScaler Nearest, FadeBilinearScaler Bilinear, auto Mixer, auto Parity>
class StretchBltFuncWithFade {
  static_assert(kIsMixer<Mixer> && kIsLineParity<Parity>, "mixer and line parity or nullptr");

 public:
  StretchBltFuncWithFade(DWORD* dst, DWORD* src, DWORD* scaleY, DWORD* scaleX, int width,
                         int height, int dstPitch, int srcPitch, int rowStep, int fade,
                         StretchScratch scratch)
      : m_pDst(dst),
        m_pSrc(src),
        m_pScaleY(scaleY),
        m_pScaleX(scaleX),
        m_nWidth(width),
        m_nHeight(height),
        m_nDstPitch(dstPitch),
        m_nSrcPitch(srcPitch),
        m_nRowStep(rowStep),
        m_nFade(fade),
        m_scratch(scratch) {}

  void operator()(const tbb::blocked_range<unsigned>& rows) const {
    DWORD* scaleX = m_pScaleX;
    const int width = m_nWidth, srcPitch = m_nSrcPitch, fade = m_nFade;
    detail::DrawRows<Mixer, Parity>(rows.begin(), rows.end(), m_pDst, m_pSrc, m_pScaleY, m_nWidth,
                                    m_nHeight, m_nDstPitch, m_nSrcPitch, m_nRowStep, m_scratch,
                                    [=](DWORD* out, DWORD* line, DWORD lowerWeight, bool nearest) {
                                      if (nearest) {
                                        Nearest(out, line, scaleX, width, fade);
                                      } else {
                                        Bilinear(out, line, scaleX, srcPitch, width, lowerWeight,
                                                 fade);
                                      }
                                    });
  }

 private:
  DWORD* m_pDst;
  DWORD* m_pSrc;
  DWORD* m_pScaleY;
  DWORD* m_pScaleX;
  int m_nWidth;
  int m_nHeight;
  int m_nDstPitch;
  int m_nSrcPitch;
  int m_nRowStep;
  int m_nFade;
  StretchScratch m_scratch;
};

}  // namespace kq_compose
