// The row scalers of the vector kernel sets, each form in its own file (Scalers_sse2.cpp,
// Scalers_avx2.cpp) and compiled for its own instruction set. They take the arguments of the
// KernelSet members they fill: count >= 1.
#pragma once

#include <KQCommon/platform/WinTypes.h>

namespace kq_kernels {

#define KQ_DECLARE_VECTOR_SCALERS                                                               \
  void NearestScale(DWORD* destination, const DWORD* line, const DWORD* table, int count);      \
  void NearestScaleFade(DWORD* destination, const DWORD* line, const DWORD* table, int count,   \
                        int fade);                                                              \
  void BilinearScale(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch,     \
                     int count, DWORD lowerWeight);                                             \
  void BilinearScaleFade(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch, \
                         int count, DWORD lowerWeight, int fade);

namespace sse2 {
KQ_DECLARE_VECTOR_SCALERS
}
namespace avx2 {
KQ_DECLARE_VECTOR_SCALERS
}

#undef KQ_DECLARE_VECTOR_SCALERS

}  // namespace kq_kernels
