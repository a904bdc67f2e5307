// The row kernels on 256-bit AVX2 registers, eight pixels a step.
#include <cstring>

#include "kernels/KernelSet.h"
#include "kernels/Vector_avx2.h"

#define KQ_FORM _AVX2
#define KQ_LANE_STORE_FORM _AVX2LaneStores
#include "kernels/VectorKernels.inl"

namespace kq_kernels {
namespace {

constexpr KernelSet WithLaneStores(KernelSet set) {
#define KQ_LANE_STORE_MEMBER(name, parameters) set.name = KQ_PASTE(name, KQ_LANE_STORE_FORM);
  KQ_MASKED_STORE_KERNELS(KQ_LANE_STORE_MEMBER)
#undef KQ_LANE_STORE_MEMBER
  return set;
}

}  // namespace

// Constant-initialised, so the sets are complete before any static constructor runs.
const KernelSet kAvx2Kernels = {KQ_KERNELS(KQ_KERNEL_FORM)};
const KernelSet kAvx2LaneStoreKernels = WithLaneStores({KQ_KERNELS(KQ_KERNEL_FORM)});

}  // namespace kq_kernels
