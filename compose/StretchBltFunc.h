// Row bodies of the parallel stretch: each destination row is built from one or two source lines
// by a row scaler and, for the blend modes, laid over or behind the destination by a mixer.
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/task_arena.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels/Kernels.h"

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

// The two source lines a thread scaled horizontally last (the first pass of the bilinear
// scaler), each with the index of the source line it holds. Consecutive rows of a stretch that
// enlarges vertically read the same lines, so each line is scaled once instead of once for every
// row that reads it; the rows come out as the one-pass scaler draws them. The lines live for one
// stretch, so the line index alone names them: the table and the source are the stretch's own.
class ScaledLines {
 public:
  static constexpr DWORD kNoLine = ~0u;
  // Words for one thread: two lines of `width` pixels and the two line indexes.
  static uint64_t Words(int width) { return 2 * static_cast<uint64_t>(width) + 2; }

  ScaledLines(DWORD* block, int width) : m_pBlock(block), m_nWidth(width) {}
  void Clear() const { Key(0) = Key(1) = kNoLine; }
  // Source line `line`, at `source`, scaled by `scaleX`: the line held if it is one of the two,
  // else scaled now over the one that is not `keep`.
  const DWORD* Fetch(DWORD line, const DWORD* source, const DWORD* scaleX, DWORD keep) const {
    for (int i = 0; i < 2; ++i)
      if (Key(i) == line) return Line(i);
    const int slot = Key(0) == keep ? 1 : 0;
    BiLinerScaleLine(Line(slot), source, scaleX, m_nWidth);
    Key(slot) = line;
    return Line(slot);
  }

 private:
  DWORD* Line(int i) const { return m_pBlock + static_cast<ptrdiff_t>(i) * m_nWidth; }
  DWORD& Key(int i) const { return m_pBlock[2 * static_cast<ptrdiff_t>(m_nWidth) + i]; }
  DWORD* m_pBlock;
  int m_nWidth;
};

// Working memory of the row bodies, one part per thread slot of the task arena the stretch runs
// in: a scratch row for the blending bodies and, where lines are reused, the scaled lines. It is
// allocated before the first row is drawn, so an allocation failure never leaves a partly drawn
// frame, and a thread reuses its part for every row it draws.
class StretchScratch {
 public:
  StretchScratch() = default;
  StretchScratch(DWORD* block, int rowLength, bool scratchRow, bool keepsLines)
      : m_pBlock(block),
        m_nRowLength(rowLength),
        m_nLinesAt(scratchRow ? rowLength : 0),
        m_nSlotWords(WordsPerThread(rowLength, scratchRow, keepsLines)),
        m_bKeepsLines(keepsLines) {}
  static uint64_t WordsPerThread(int rowLength, bool scratchRow, bool keepsLines) {
    return (scratchRow ? static_cast<uint64_t>(rowLength) : 0) +
           (keepsLines ? ScaledLines::Words(rowLength) : 0);
  }
  // Marks every thread's lines empty; called once before the rows are drawn.
  void ClearLines(int threads) const {
    if (!m_bKeepsLines) return;
    for (int t = 0; t < threads; ++t) LinesOf(t).Clear();
  }
  bool KeepsLines() const { return m_bKeepsLines; }
  DWORD* ForThisThread() const { return SlotOf(ThisThread()); }
  ScaledLines LinesForThisThread() const { return LinesOf(ThisThread()); }

 private:
  static int ThisThread() { return tbb::this_task_arena::current_thread_index(); }
  DWORD* SlotOf(int thread) const {
    return m_pBlock + static_cast<ptrdiff_t>(thread) * static_cast<ptrdiff_t>(m_nSlotWords);
  }
  ScaledLines LinesOf(int thread) const {
    return ScaledLines(SlotOf(thread) + m_nLinesAt, m_nRowLength);
  }
  DWORD* m_pBlock = nullptr;
  int m_nRowLength = 0;
  int m_nLinesAt = 0;
  uint64_t m_nSlotWords = 0;
  bool m_bKeepsLines = false;
};

namespace detail {

// Draws rows [begin, end) of a stretch. scaleRow(out, line, lowerWeight, nearest) builds one
// scaled row; where the scratch keeps scaled lines, blendLines(out, upper, lower, lowerWeight)
// builds a bilinear row from the two scaled lines instead. The mixer, if any, then combines it
// with the destination row.
template <auto Mixer, auto Parity, class ScaleRow, class BlendLines>
inline void DrawRows(unsigned begin, unsigned end, DWORD* dst, DWORD* src, const DWORD* scaleY,
                     const DWORD* scaleX, int width, int height, int dstPitch, int srcPitch,
                     int rowStep, const StretchScratch& scratch, ScaleRow scaleRow,
                     BlendLines blendLines) {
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
    if (!nearest && scratch.KeepsLines()) {
      // The lower line is not read for weight 0: it may lie below a one-line source.
      const bool twoLines = (lowerWeight & 0xFFu) != 0;
      const ScaledLines lines = scratch.LinesForThisThread();
      const DWORD* upper =
          lines.Fetch(line, srcLine, scaleX, twoLines ? line + 1 : ScaledLines::kNoLine);
      const DWORD* lower =
          twoLines ? lines.Fetch(line + 1, srcLine + srcPitch, scaleX, line) : nullptr;
      blendLines(out, upper, lower, lowerWeight);
    } else {
      scaleRow(out, srcLine, lowerWeight, nearest);
    }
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
    detail::DrawRows<Mixer, Parity>(
        rows.begin(), rows.end(), m_pDst, m_pSrc, m_pScaleY, scaleX, m_nWidth, m_nHeight,
        m_nDstPitch, m_nSrcPitch, m_nRowStep, m_scratch,
        [=](DWORD* out, DWORD* line, DWORD lowerWeight, bool nearest) {
          if (nearest) {
            Nearest(out, line, scaleX, width);
          } else {
            Bilinear(out, line, scaleX, srcPitch, width, lowerWeight);
          }
        },
        [=](DWORD* out, const DWORD* upper, const DWORD* lower, DWORD lowerWeight) {
          BiLinerBlendLines(out, upper, lower, width, lowerWeight);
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
    detail::DrawRows<Mixer, Parity>(
        rows.begin(), rows.end(), m_pDst, m_pSrc, m_pScaleY, scaleX, m_nWidth, m_nHeight,
        m_nDstPitch, m_nSrcPitch, m_nRowStep, m_scratch,
        [=](DWORD* out, DWORD* line, DWORD lowerWeight, bool nearest) {
          if (nearest) {
            Nearest(out, line, scaleX, width, fade);
          } else {
            Bilinear(out, line, scaleX, srcPitch, width, lowerWeight, fade);
          }
        },
        [=](DWORD* out, const DWORD* upper, const DWORD* lower, DWORD lowerWeight) {
          BiLinerBlendLinesWithFade(out, upper, lower, width, lowerWeight, fade);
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
