// The row scalers of the vector kernel sets, each form in its own file (Scalers_sse2.cpp,
// Scalers_avx2.cpp, Scalers_neon.cpp) and compiled for its own instruction set. They take the
// arguments of the KernelSet members they fill: count >= 1.
#pragma once

#include <KQCommon/platform/WinTypes.h>

namespace kq_kernels {

// Pixel indexes low to high of the part of a source line that a scale table shows to be there:
// the pixels that its first and its last entry name, with the right neighbour of each where its
// weight is not 0 if `withNeighbours`, lie in the line, and so does every pixel between them (a
// line is contiguous). A vector scaler may read any pixel of this part, also one that the
// reference would not read. Compiled for the baseline, so both forms may call it.
struct ReadablePart {
  int low, high;
};
ReadablePart ReadablePartOf(const DWORD* table, int count, bool withNeighbours);

#define KQ_DECLARE_VECTOR_SCALERS                                                               \
  void NearestScale(DWORD* destination, const DWORD* line, const DWORD* table, int count);      \
  void NearestScaleFade(DWORD* destination, const DWORD* line, const DWORD* table, int count,   \
                        int fade);                                                              \
  void BilinearScale(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch,     \
                     int count, DWORD lowerWeight);                                             \
  void BilinearScaleFade(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch, \
                         int count, DWORD lowerWeight, int fade);                              \
  void HorizontalScale(DWORD* destination, const DWORD* line, const DWORD* table, int count);

namespace sse2 {
KQ_DECLARE_VECTOR_SCALERS
}
namespace avx2 {
KQ_DECLARE_VECTOR_SCALERS
}
namespace neon {
KQ_DECLARE_VECTOR_SCALERS
}

#undef KQ_DECLARE_VECTOR_SCALERS

}  // namespace kq_kernels
