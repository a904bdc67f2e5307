// Row jobs that clear rows: row i of the job's range is the row at first + i x row step.
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include <oneapi/tbb/blocked_range.h>

#include <cstddef>

namespace kq_compose {

// Fill is called as Fill(row, 0, width).
template <auto Fill>
class RowClearJob {
 public:
  RowClearJob(DWORD* first, ptrdiff_t rowStep, int width)
      : m_pFirst(first), m_nRowStep(rowStep), m_nWidth(width) {}
  void operator()(const tbb::blocked_range<unsigned>& rows) const {
    for (unsigned i = rows.begin(); i < rows.end(); ++i) Fill(m_pFirst + i * m_nRowStep, 0, m_nWidth);
  }

 private:
  DWORD* m_pFirst;
  ptrdiff_t m_nRowStep;  // pixels from one touched row to the next: pitch x field step
  int m_nWidth;
};

// Over the 64-bit fill kernel, and over the 32-bit store loop for destinations without
// BUFFER_FLAG_MMX.
template <void (*Fill)(DWORD* row, DWORD value, int count)>
using BltFuncSet = RowClearJob<Fill>;
template <void (*Fill)(void* row, int value, int count)>
using BltFuncSet2 = RowClearJob<Fill>;

}  // namespace kq_compose
