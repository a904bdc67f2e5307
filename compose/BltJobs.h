// The row jobs of the blits: small records of where the rows are, called with a piece
// [begin, end) of an index range together with the row kernel they call (a template argument).
// A job's row step is the pitch times the field step, so a job knows nothing of fields; all
// per-pixel work is the kernel's.
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include "compose/RowSteps.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kq_compose {

// A fill of `width` zero words per row; index i of the range is the i-th row from the first.
template <auto Fill>
class RowFillJob {
 public:
  RowFillJob(DWORD* first, std::ptrdiff_t step, int width)
      : m_pFirst(first), m_nStep(step), m_nWidth(width) {}
  void operator()(unsigned begin, unsigned end) const {
    for (unsigned i = begin; i != end; ++i)
      Fill(m_pFirst + static_cast<std::ptrdiff_t>(i) * m_nStep, 0, m_nWidth);
  }

 private:
  DWORD* m_pFirst;
  std::ptrdiff_t m_nStep;  // pixels; a field step of 2 over a large pitch needs the full width
  int m_nWidth;
};

template <void (*Fill)(DWORD*, DWORD, int)>
using BltFuncSet = RowFillJob<Fill>;
template <void (*Fill)(void*, int, int)>
using BltFuncSet2 = RowFillJob<Fill>;

// Rows [begin, end) of chunk `chunk` when `rows` rows are cut into `chunks` runs of
// ceil(rows / chunks) consecutive rows; the last runs may be shorter or empty.
struct ChunkRows {
  int64_t begin, end;
};
inline ChunkRows RowsOfChunk(unsigned chunk, int64_t rows, unsigned chunks) {
  const int64_t per = (rows + chunks - 1) / chunks;
  return ChunkRows{std::min<int64_t>(chunk * per, rows), std::min<int64_t>((chunk + 1) * per, rows)};
}

// Copies or blends source rows onto destination rows, passing the fade on (Fade, RowSteps.h);
// index c of the range is chunk c.
template <auto Kernel, unsigned Chunks, class Fade>
class RowCopyJob {
 public:
  using FadeArgument = Fade;
  RowCopyJob(DWORD* dest, const DWORD* source, std::ptrdiff_t destStep, std::ptrdiff_t sourceStep,
             int width, int rows, Fade fade)
      : m_pDest(dest), m_pSource(source), m_nDestStep(destStep), m_nSourceStep(sourceStep),
        m_nWidth(width), m_nRows(rows), m_fade(fade) {}
  void operator()(unsigned begin, unsigned end) const {
    for (unsigned c = begin; c != end; ++c) {
      const ChunkRows run = RowsOfChunk(c, m_nRows, Chunks);
      for (int64_t i = run.begin; i < run.end; ++i)
        CallRow(Kernel, m_fade, m_pDest + i * m_nDestStep, m_pSource + i * m_nSourceStep,
                m_nWidth);
    }
    if constexpr (kStreams<Kernel>) StreamFence();
  }

 private:
  DWORD* m_pDest;
  const DWORD* m_pSource;
  std::ptrdiff_t m_nDestStep, m_nSourceStep;
  int m_nWidth, m_nRows;
  Fade m_fade;
};

template <void (*Kernel)(DWORD*, const DWORD*, int), unsigned Chunks>
using BltFuncCopyNew = RowCopyJob<Kernel, Chunks, NoFade>;
template <void (*Kernel)(DWORD*, const DWORD*, int, int), unsigned Chunks>
using BltFuncCopyWithFadeNew = RowCopyJob<Kernel, Chunks, WithFade>;

}  // namespace kq_compose
