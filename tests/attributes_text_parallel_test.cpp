// Text fields converted on many threads at once, each thread with its own code page and its own
// kept converters: every thread's records come out as on one thread, and threads that end
// release their converters (run under ThreadSanitizer with the other parallel tests).
#include "attributes_archive.h"

#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(AttributesTextParallel, ThreadsConvertAsOneThreadDoes) {
  const UINT codePages[] = {936, 1252, 65001, 936, 1252, 65001, 936, 1252};
  KQColorAttr sample{};
  sample.face.color.nKind = 32;
  std::strcpy(sample.face.color.szName, "\xCB\xCE\xCC\xE5 caf\xE9");
  sample.channelA = SampleChannel(1, "\xE2\x82\xAC \xCB\xCE");
  sample.channelB = SampleChannel(2, "plain");
  // What one thread makes of the sample under each code page: stored image, reloaded image.
  std::vector<std::pair<Bytes, Bytes>> expected;
  for (UINT cp : codePages) {
    CodePageScope scope(cp);
    const Bytes stored = Store(sample);
    KQColorAttr loaded{};
    Load(stored, loaded);
    expected.emplace_back(stored, Store(loaded));
  }
  for (int round = 0; round < 3; ++round) {  // fresh threads each round open their converters again
    std::vector<std::thread> threads;
    std::vector<int> mismatches(std::size(codePages), 0);
    for (size_t t = 0; t < std::size(codePages); ++t) {
      threads.emplace_back([&, t] {
        KQSetThreadCodePage(codePages[t]);
        for (int i = 0; i < 200; ++i) {
          const Bytes stored = Store(sample);
          KQColorAttr loaded{};
          Load(stored, loaded);
          if (stored != expected[t].first || Store(loaded) != expected[t].second) ++mismatches[t];
        }
      });
    }
    for (std::thread& th : threads) th.join();
    for (size_t t = 0; t < std::size(codePages); ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t << ", round " << round;
  }
}

}  // namespace
