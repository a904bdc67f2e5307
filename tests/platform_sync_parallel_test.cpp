// Critical sections: re-entry on one thread, exclusion between threads, trying without waiting.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(CriticalSection, ReentersOnItsThreadAndExcludesOthers) {
  CCriticalSection cs;
  EXPECT_TRUE(cs.Lock());
  EXPECT_TRUE(cs.Lock());  // re-entry
  EXPECT_TRUE(TryEnterCriticalSection(&cs.m_sect));
  BOOL otherGot = TRUE;
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs.m_sect); }).join();
  EXPECT_FALSE(otherGot);
  LeaveCriticalSection(&cs.m_sect);
  EXPECT_TRUE(cs.Unlock());
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs.m_sect); }).join();
  EXPECT_FALSE(otherGot);  // still held once
  EXPECT_TRUE(cs.Unlock());
  std::thread([&] {
    otherGot = TryEnterCriticalSection(&cs.m_sect);
    if (otherGot) LeaveCriticalSection(&cs.m_sect);
  }).join();
  EXPECT_TRUE(otherGot);
}

TEST(CriticalSection, WaitingThreadEntersAfterLeave) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  std::atomic<bool> started{false}, entered{false};
  std::thread waiter([&] {
    started = true;
    EnterCriticalSection(&section);
    entered = true;
    LeaveCriticalSection(&section);
  });
  while (!started) std::this_thread::yield();
  EXPECT_FALSE(entered);  // cannot have entered while held here
  LeaveCriticalSection(&section);
  waiter.join();
  EXPECT_TRUE(entered);
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, GuardsSharedCounter) {
  CCriticalSection cs;
  long counter = 0;  // guarded by cs only
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        cs.Lock();
        cs.Lock();
        ++counter;
        cs.Unlock();
        cs.Unlock();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}
