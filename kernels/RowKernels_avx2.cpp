// The row kernels on 256-bit AVX2 registers, eight pixels a step.
#include <cstring>

#include "kernels/KernelSet.h"
#include "kernels/Vector_avx2.h"

#define KQ_FORM _AVX2
#include "kernels/VectorKernels.inl"

namespace kq_kernels {

// Constant-initialised, so the set is complete before any static constructor runs.
const KernelSet kAvx2Kernels = {KQ_KERNELS(KQ_KERNEL_FORM)};

}  // namespace kq_kernels
