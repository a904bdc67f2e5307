// Runs a parametrised test once per kernel form (reference, SSE2, AVX2), skipping the forms the
// processor lacks, with the colour-mix table in place.
#pragma once

#include <KQCommon/kernels/KQKernels.h>

#include <gtest/gtest.h>

#include <string>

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

inline std::string KernelFormName(DWORD features) {
  return features == 0 ? "Reference" : features == KQ_KERNEL_SSE2 ? "SSE2" : "AVX2";
}

#define KQ_INSTANTIATE_KERNEL_FORMS(suite)                                                  \
  INSTANTIATE_TEST_SUITE_P(Forms, suite,                                                    \
                           ::testing::Values(0u, KQ_KERNEL_SSE2,                            \
                                             KQ_KERNEL_SSE2 | KQ_KERNEL_AVX2),              \
                           [](const auto& info) { return KernelFormName(info.param); })
