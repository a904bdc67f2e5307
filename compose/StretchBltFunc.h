// Row bodies of the parallel stretch: each destination row is built from one or two source lines
// by a row scaler and, for the blend modes, laid over or behind the destination by a mixer.
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include "compose/ParallelRows.h"
#include "compose/RowSteps.h"
#include "kernels/Kernels.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kq_compose {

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

// The mixer that lays the scaled row over the destination, which the row scaling can do as it
// blends the two scaled lines. Told by specialisation: not every compiler takes a comparison of
// two functions' addresses for a constant.
template <auto Mixer>
inline constexpr bool kMixesOver = false;
template <>
inline constexpr bool kMixesOver<static_cast<RowMixer>(MMX_ColorMixBuf)> = true;

// The two source lines a thread scaled horizontally last (the first pass of the bilinear
// scaler), each with the index of the source line it holds. Consecutive rows of a stretch that
// enlarges vertically read the same lines, so each line is scaled once instead of once for every
// row that reads it; the rows come out as the one-pass scaler draws them. The lines live for one
// stretch, so the line index alone names them: the table and the source are the stretch's own.
class KeptLines {
 public:
  static constexpr DWORD kNoLine = ~0u;
  // Words for one thread: two lines of `width` pixels and the two line indexes.
  static uint64_t Words(int width) { return 2 * static_cast<uint64_t>(width) + 2; }

  KeptLines(DWORD* block, int width) : m_pBlock(block), m_nWidth(width) {}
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

// Working memory of the row bodies, one part for each thread that draws rows of the stretch
// (ThreadParts): a scratch row for the blending bodies and, where lines are reused, the scaled
// lines. A thread reuses its part for every row it draws; the caller's part is made before the
// first row is drawn.
class StretchScratch {
 public:
  StretchScratch() = default;
  StretchScratch(int rowLength, bool scratchRow, bool keepsLines)
      : m_nRowLength(rowLength),
        m_nLinesAt(scratchRow ? rowLength : 0),
        m_nPartWords((scratchRow ? static_cast<uint64_t>(rowLength) : 0) +
                     (keepsLines ? KeptLines::Words(rowLength) : 0)),
        m_bKeepsLines(keepsLines) {}
  // Words of one thread's part; 0 when the bodies need none.
  uint64_t PartWords() const { return m_nPartWords; }
  // Marks the lines of a new part empty.
  static void Prepare(const void* scratch, DWORD* part) {
    const auto& s = *static_cast<const StretchScratch*>(scratch);
    if (s.m_bKeepsLines) s.LinesIn(part).Clear();
  }
  void UseParts(const ThreadParts* parts) { m_pParts = parts; }
  bool KeepsLines() const { return m_bKeepsLines; }
  DWORD* PartOfThisThread() const { return m_pParts->Local(); }
  static DWORD* RowIn(DWORD* part) { return part; }
  KeptLines LinesIn(DWORD* part) const { return KeptLines(part + m_nLinesAt, m_nRowLength); }

 private:
  const ThreadParts* m_pParts = nullptr;
  int m_nRowLength = 0;
  int m_nLinesAt = 0;
  uint64_t m_nPartWords = 0;
  bool m_bKeepsLines = false;
};

// One destination row per index of the range; row i is destination line i x rowStep of the
// drawn rectangle, built by the row scaling (RowSteps.h) and, for the blend modes, mixed into
// the destination. Mixer and Parity may be nullptr (a copy; no line-parity adjustment).
template <class Scaling, auto Mixer, auto Parity>
class StretchRows {
  static_assert(kIsMixer<Mixer> && kIsLineParity<Parity>, "mixer and line parity or nullptr");

 public:
  StretchRows(DWORD* dst, const DWORD* src, const DWORD* scaleY, int dstPitch, int srcPitch,
              int rowStep, Scaling scaling, StretchScratch scratch)
      : m_pDst(dst),
        m_pSrc(src),
        m_pScaleY(scaleY),
        m_nDstPitch(dstPitch),
        m_nSrcPitch(srcPitch),
        m_nRowStep(rowStep),
        m_scaling(scaling),
        m_scratch(scratch) {}

  void operator()(unsigned begin, unsigned end) const {
    const DWORD* scaleX = m_scaling.ScaleX();
    const int width = m_scaling.Width();
    const bool keepsLines = !m_scaling.IsNearest() && m_scratch.KeepsLines();
    DWORD* part = nullptr;
    if (!kIsNone<Mixer> || keepsLines) part = m_scratch.PartOfThisThread();
    DWORD* out = nullptr;
    if constexpr (!kIsNone<Mixer>) out = StretchScratch::RowIn(part);
    for (unsigned i = begin; i < end; ++i) {
      const int d = static_cast<int>(i) * m_nRowStep;
      const DWORD entry = m_pScaleY[d];
      DWORD line = entry & 0xFFFF;
      const DWORD lowerWeight = entry >> 16;
      if constexpr (!kIsNone<Parity>) Parity(d, line);
      const DWORD* srcLine = m_pSrc + static_cast<ptrdiff_t>(line) * m_nSrcPitch;
      DWORD* dstRow = m_pDst + static_cast<ptrdiff_t>(d) * m_nDstPitch;
      if constexpr (kIsNone<Mixer>) out = dstRow;
      if (keepsLines) {
        // The lower line is not read for weight 0: it may lie below a one-line source.
        const bool twoLines = (lowerWeight & 0xFFu) != 0;
        const KeptLines lines = m_scratch.LinesIn(part);
        const DWORD* upper =
            lines.Fetch(line, srcLine, scaleX, twoLines ? line + 1 : KeptLines::kNoLine);
        const DWORD* lower =
            twoLines ? lines.Fetch(line + 1, srcLine + m_nSrcPitch, scaleX, line) : nullptr;
        if constexpr (kMixesOver<Mixer>) {
          m_scaling.BlendOver(dstRow, upper, lower, lowerWeight);
          continue;
        }
        m_scaling.Blend(out, upper, lower, lowerWeight);
      } else {
        m_scaling.Scale(out, srcLine, lowerWeight);
      }
      if constexpr (!kIsNone<Mixer>) Mixer(dstRow, out, width);
    }
  }

 private:
  DWORD* m_pDst;
  const DWORD* m_pSrc;
  const DWORD* m_pScaleY;
  int m_nDstPitch;
  int m_nSrcPitch;
  int m_nRowStep;
  Scaling m_scaling;
  StretchScratch m_scratch;
};

template <NearestScaler Nearest, BilinearScaler Bilinear, auto Mixer, auto Parity>
using StretchBltFunc =
    StretchRows<RowScaling<Nearest, Bilinear, BiLinerBlendLines, BiLinerBlendLinesOver, NoFade>,
                Mixer, Parity>;
// As StretchBltFunc, with the alpha of every scaled pixel multiplied by fade / 256.
template <FadeNearestScaler Nearest, FadeBilinearScaler Bilinear, auto Mixer, auto Parity>
using StretchBltFuncWithFade =
    StretchRows<RowScaling<Nearest, Bilinear, BiLinerBlendLinesWithFade,
                           BiLinerBlendLinesWithFadeOver, WithFade>,
                Mixer, Parity>;

}  // namespace kq_compose
