// The settings are shared by the callers' threads without a lock: a reader running while
// another thread changes them sees only values that were stored.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(SettingsParallel, ReadersSeeOnlyStoredValuesWhileTheTypeChanges) {
  InitSystemDatas();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      KQSetSystemType(i % 2 == 0 ? 3 : 9);
      KQSetSystemBKColor(i % 2 == 0 ? 0x11223344u : 0x55667788u);
    }
    stop = true;
  });
  int badReads = 0;
  while (!stop) {
    const int type = KQGetSystemType(), width = KQGetSystemWidth(), height = KQGetSystemHeight();
    const DWORD colour = KQGetSystemBKColor();
    if (type != 0 && type != 3 && type != 9) ++badReads;
    if (width != 720 && width != 1920 && width != 1280) ++badReads;
    if (height != 576 && height != 1080 && height != 720) ++badReads;
    if (colour != 0x343434u && colour != 0x11223344u && colour != 0x55667788u) ++badReads;
  }
  writer.join();
  EXPECT_EQ(badReads, 0);
  EXPECT_EQ(KQGetSystemType(), 9);
  EXPECT_EQ(KQGetSystemWidth(), 1280);
}
