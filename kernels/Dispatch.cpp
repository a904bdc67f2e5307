// The one choice of kernel set: the widest the processor runs, narrowed by KQSetKernelFeatures.
#include <KQCommon/kernels/KQKernels.h>

#include <atomic>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "kernels/KernelSet.h"

namespace kq_kernels {
namespace {

#if defined(__x86_64__)
bool ThisProcessorStoresMaskedFast() {
  ProcessorMaker maker = ProcessorMaker::kOther;
  if (__builtin_cpu_is("intel")) maker = ProcessorMaker::kIntel;
  if (__builtin_cpu_is("amd")) maker = ProcessorMaker::kAmd;
  unsigned eax = 0, ebx, ecx, edx;
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);
  return MaskedStoreIsFast(maker, eax);
}

DWORD ProcessorFeatures() {
  static const DWORD features = [] {
    __builtin_cpu_init();
    DWORD found = KQ_KERNEL_SSE2;  // the x86-64 baseline
    // The AVX2 sources are also compiled for FMA, BMI1/2 and POPCNT.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
        __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
        __builtin_cpu_supports("popcnt")) {
      found |= KQ_KERNEL_AVX2;
      if (ThisProcessorStoresMaskedFast()) found |= KQ_KERNEL_MASKED_STORE;
      if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
          __builtin_cpu_supports("avx512dq"))
        found |= KQ_KERNEL_AVX512;
    }
    return found;
  }();
  return features;
}
#elif defined(__aarch64__)
DWORD ProcessorFeatures() { return KQ_KERNEL_NEON; }  // part of every 64-bit ARM processor
#else
DWORD ProcessorFeatures() { return 0; }
#endif

std::atomic<DWORD> g_mask{~0u};
std::atomic<const KernelSet*> g_active{nullptr};

DWORD FeaturesInUse() { return g_mask.load() & ProcessorFeatures(); }

// The AVX-512 set is the widest on x86-64 (the AVX2 set with its over mixes on AVX-512), then the
// AVX2 set (its chosen lanes stored as KQ_KERNEL_MASKED_STORE says), SSE2 its baseline; NEON is
// the one set on 64-bit ARM; mask 0 leaves the reference.
const KernelSet* SetFor(DWORD features) {
#if defined(__x86_64__)
  if ((features & KQ_KERNEL_AVX2) && (features & KQ_KERNEL_AVX512)) return &kAvx512Kernels;
  if (features & KQ_KERNEL_AVX2)
    return features & KQ_KERNEL_MASKED_STORE ? &kAvx2Kernels : &kAvx2LaneStoreKernels;
  if (features & KQ_KERNEL_SSE2) return &kSse2Kernels;
#elif defined(__aarch64__)
  if (features & KQ_KERNEL_NEON) return &kNeonKernels;
#endif
  return &kReferenceKernels;
}

}  // namespace

#if defined(__x86_64__)
bool MaskedStoreIsFast(ProcessorMaker maker, unsigned leaf1Eax) {
  if (maker == ProcessorMaker::kIntel) return true;
  if (maker != ProcessorMaker::kAmd) return false;
  const unsigned baseFamily = (leaf1Eax >> 8) & 0xFu;
  const unsigned family = baseFamily == 0xFu ? baseFamily + ((leaf1Eax >> 20) & 0xFFu) : baseFamily;
  return family >= 0x1Au;
}
#endif

const KernelSet& ActiveKernels() {
  const KernelSet* set = g_active.load(std::memory_order_acquire);
  if (set) return *set;
  const KernelSet* chosen = SetFor(FeaturesInUse());
  // A KQSetKernelFeatures that ran meanwhile has stored its own choice, which then stands.
  if (g_active.compare_exchange_strong(set, chosen, std::memory_order_acq_rel)) return *chosen;
  return *set;
}

}  // namespace kq_kernels

DWORD KQSetKernelFeatures(DWORD mask) {
  using namespace kq_kernels;
  const DWORD previous = FeaturesInUse();
  g_mask.store(mask);
  g_active.store(SetFor(FeaturesInUse()), std::memory_order_release);
  return previous;
}

DWORD KQGetKernelFeatures() { return kq_kernels::FeaturesInUse(); }
