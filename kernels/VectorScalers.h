// What the row scalers of the vector forms share outside their instruction sets: the part of a
// line they may read and the two lines of a bilinear row. They take the arguments of the
// KernelSet members they fill: count >= 1.
#pragma once

#include <KQCommon/platform/WinTypes.h>

namespace kq_kernels {

// Pixel indexes low to high of the part of a source line that a scale table shows to be there:
// the pixels that its first and its last entry name, with the right neighbour of each where its
// weight is not 0 if `withNeighbours`, lie in the line, and so does every pixel between them (a
// line is contiguous). A vector scaler may read any pixel of this part, also one that the
// reference would not read. Compiled for the baseline, so every form may call it.
struct ReadablePart {
  int low, high;
};
ReadablePart ReadablePartOf(const DWORD* table, int count, bool withNeighbours);

// The lines of a bilinear row and their weights, 255 - wv and wv in every 16-bit lane of a
// vector of the form's type V (256 and 0 for the first pass alone). The lower line is the upper
// one for wv = 0: it is not read then, and may lie below a one-line source.
template <class V>
struct ScaledLines {
  const DWORD* upper;
  const DWORD* lower;
  typename V::R upperWeight, lowerWeight;
};

}  // namespace kq_kernels
