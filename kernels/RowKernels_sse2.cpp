// The row kernels on 128-bit SSE2 registers, four pixels a step: the x86-64 baseline.
#include <cstring>

#include "kernels/KernelSet.h"
#include "kernels/Vector_sse2.h"

#define KQ_FORM _SSE2
#include "kernels/VectorKernels.inl"

namespace kq_kernels {

// Constant-initialised, so the set is complete before any static constructor runs.
const KernelSet kSse2Kernels = {KQ_KERNELS(KQ_KERNEL_FORM)};

}  // namespace kq_kernels
