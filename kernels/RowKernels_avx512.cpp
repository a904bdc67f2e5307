// The kernels that lay a row over the destination on 512-bit AVX-512 registers, sixteen pixels a
// step; every other kernel of the set is the AVX2 form.
#include <cstring>

#include "kernels/KernelSet.h"
#include "kernels/Vector_avx512.h"

#define KQ_FORM _AVX512
#define KQ_OVER_KERNELS_ONLY
// The last pixels of a row on AVX2 (up to fifteen, as many as eight in a vector), stored lane by
// lane as on every processor.
#define KQ_TAIL_FORM _AVX2LaneStores
#include "kernels/VectorKernels.inl"

namespace kq_kernels {
namespace {

constexpr KernelSet WithOverKernels(KernelSet set) {
#define KQ_AVX512_MEMBER(name, parameters) set.name = KQ_PASTE(name, _AVX512);
  KQ_MASKED_STORE_KERNELS(KQ_AVX512_MEMBER)
#undef KQ_AVX512_MEMBER
  return set;
}

}  // namespace

// Constant-initialised from the AVX2 forms' names, so the set is complete before any static
// constructor runs.
#undef KQ_FORM
#define KQ_FORM _AVX2
const KernelSet kAvx512Kernels = WithOverKernels({KQ_KERNELS(KQ_KERNEL_FORM)});

}  // namespace kq_kernels
