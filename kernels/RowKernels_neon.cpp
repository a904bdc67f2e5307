// The row kernels on 128-bit NEON registers, four pixels a step: every 64-bit ARM processor.
#include <cstring>

#include "kernels/KernelSet.h"
#include "kernels/Vector_neon.h"

#define KQ_FORM _NEON
#include "kernels/VectorKernels.inl"

namespace kq_kernels {

// Constant-initialised, so the set is complete before any static constructor runs.
const KernelSet kNeonKernels = {KQ_KERNELS(KQ_KERNEL_FORM)};

}  // namespace kq_kernels
