// The kernel forms of the target (plain C++ and each vector form its instruction set has), and a
// parametrised test that runs once per form, skipping the forms the processor lacks, with the
// colour-mix table in place.
#pragma once

#include <KQCommon/kernels/KQKernels.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// The vector form every processor of the target has.
#if defined(__x86_64__)
constexpr DWORD kBaselineKernelForm = KQ_KERNEL_SSE2;
#elif defined(__aarch64__)
constexpr DWORD kBaselineKernelForm = KQ_KERNEL_NEON;
#else
constexpr DWORD kBaselineKernelForm = 0;
#endif

// Every form the target may have, as the mask that selects it, the plain C++ one first. AVX2 comes
// twice: its chosen lanes stored one by one, and by the masked store; the AVX-512 set stores them
// under a mask register either way.
inline std::vector<DWORD> TargetKernelForms() {
#if defined(__x86_64__)
  return {0u, KQ_KERNEL_SSE2, KQ_KERNEL_SSE2 | KQ_KERNEL_AVX2,
          KQ_KERNEL_SSE2 | KQ_KERNEL_AVX2 | KQ_KERNEL_MASKED_STORE,
          KQ_KERNEL_SSE2 | KQ_KERNEL_AVX2 | KQ_KERNEL_AVX512};
#elif defined(__aarch64__)
  return {0u, KQ_KERNEL_NEON};
#else
  return {0u};
#endif
}

// The forms this processor runs, the plain C++ one first.
inline std::vector<DWORD> KernelForms() {
  const DWORD all = KQGetKernelFeatures();
  std::vector<DWORD> forms;
  for (DWORD form : TargetKernelForms())
    if ((form & all) == form) forms.push_back(form);
  return forms;
}

// The vector forms this processor runs.
inline std::vector<DWORD> VectorKernelForms() {
  std::vector<DWORD> forms = KernelForms();
  forms.erase(forms.begin());
  return forms;
}

inline std::string KernelFormName(DWORD features) {
  if (features & KQ_KERNEL_AVX512) return "AVX512";
  if (features & KQ_KERNEL_AVX2)
    return features & KQ_KERNEL_MASKED_STORE ? "AVX2MaskedStore" : "AVX2";
  if (features & KQ_KERNEL_SSE2) return "SSE2";
  if (features & KQ_KERNEL_NEON) return "NEON";
  return "Reference";
}

class KernelFormTest : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    InitColorMixTable();
    previous_ = KQSetKernelFeatures(GetParam());
    if (KQGetKernelFeatures() != GetParam()) GTEST_SKIP() << "processor lacks these features";
  }
  void TearDown() override { KQSetKernelFeatures(previous_); }

 private:
  DWORD previous_ = 0;
};

#define KQ_INSTANTIATE_KERNEL_FORMS(suite)                                         \
  INSTANTIATE_TEST_SUITE_P(Forms, suite, ::testing::ValuesIn(TargetKernelForms()), \
                           [](const auto& info) { return KernelFormName(info.param); })
