// Kernels on many threads at once, sharing the colour-mix table, while another thread switches the
// kernel form: every row still comes out as the reference makes it.
#include <KQCommon/kernels/KQKernels.h>
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

TEST(KernelsParallel, RowsOnManyThreadsWhileTheFormChanges) {
  InitColorMixTable();
  constexpr int kThreads = 4, kRows = 64, kWidth = 301;
  std::mt19937 rng(4);
  std::vector<DWORD> bottom(kRows * kWidth), top(kRows * kWidth);
  for (auto& v : bottom) v = rng();
  for (auto& v : top) v = rng();
  const DWORD all = KQSetKernelFeatures(0);
  std::vector<DWORD> expected = bottom;
  for (int r = 0; r < kRows; ++r)
    MMX_ColorMixBuf(expected.data() + r * kWidth, top.data() + r * kWidth, kWidth);

  std::vector<DWORD> got = bottom;
  std::atomic<bool> done{false};
  std::thread switcher([&] {
    for (DWORD mask = 0; !done.load(); ++mask) KQSetKernelFeatures(mask % 16);
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int r = t; r < kRows; r += kThreads)
        MMX_ColorMixBuf(got.data() + r * kWidth, top.data() + r * kWidth, kWidth);
    });
  }
  for (auto& w : workers) w.join();
  done = true;
  switcher.join();
  KQSetKernelFeatures(all);
  EXPECT_EQ(got, expected);
}

}  // namespace
