// The allocation-failure hook itself: each allocator form fails when armed, counts, stays per
// thread, and a sweep stops at the first run that completes.
#include "alloc_failure.h"

#include <KQCommon/platform/Memory.h>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps the compiler from eliding a new/delete pair.
void* volatile g_sink;

TEST(AllocFailure, EachAllocatorFormFailsWhenArmedAndOnlyThen) {
  struct Form {
    const char* name;
    bool (*failedWithItsOwnSignal)();  // true when this form reported the failure its own way
  };
  const Form forms[] = {
      {"KQAllocBytes",
       [] {
         try {
           KQFreeBytes(KQAllocBytes(16));
           return false;
         } catch (const CMemoryException&) {
           return true;
         }
       }},
      {"operator new",
       [] {
         try {
           int* p = new int(1);
           g_sink = p;
           delete p;
           return false;
         } catch (const std::bad_alloc&) {
           return true;
         }
       }},
      {"operator new[] aligned",
       [] {
         struct alignas(64) Wide {
           char bytes[64];
         };
         try {
           Wide* p = new Wide[2];
           g_sink = p;
           delete[] p;
           return false;
         } catch (const std::bad_alloc&) {
           return true;
         }
       }},
      {"operator new nothrow",
       [] {
         int* p = new (std::nothrow) int(1);
         g_sink = p;
         delete p;
         return p == nullptr;
       }},
      {"malloc",
       [] {
         void* p = std::malloc(8);
         g_sink = p;
         std::free(p);
         return p == nullptr;
       }},
      {"calloc",
       [] {
         void* p = std::calloc(2, 8);
         g_sink = p;
         std::free(p);
         return p == nullptr;
       }},
      {"realloc",
       [] {
         void* p = std::realloc(nullptr, 8);
         g_sink = p;
         std::free(p);
         return p == nullptr;
       }},
      {"posix_memalign",
       [] {
         void* p = nullptr;
         const int rc = posix_memalign(&p, 64, 8);
         g_sink = p;
         std::free(p);
         return rc != 0;
       }},
      {"aligned_alloc",
       [] {
         void* p = aligned_alloc(64, 64);
         g_sink = p;
         std::free(p);
         return p == nullptr;
       }},
      {"std::string",
       [] {
         try {
           std::string s(100, 'x');
           g_sink = &s[0];
           return false;
         } catch (const std::bad_alloc&) {
           return true;
         }
       }},
  };
  for (const Form& form : forms) {
    // Nothing between arming and disarming may allocate, gtest's messages included.
    alloc_failure::Arm(1);
    const bool failedFirst = form.failedWithItsOwnSignal();
    const bool reachedFirst = alloc_failure::Reached();
    alloc_failure::Arm(2);
    const bool failedSecond = form.failedWithItsOwnSignal();
    const bool reachedSecond = alloc_failure::Reached();
    const uint64_t count = alloc_failure::Count();
    alloc_failure::Disarm();
    SCOPED_TRACE(form.name);
    EXPECT_TRUE(failedFirst);
    EXPECT_TRUE(reachedFirst);
    EXPECT_FALSE(failedSecond);
    EXPECT_FALSE(reachedSecond);
    EXPECT_EQ(count, 1u);
  }
}

TEST(AllocFailure, OnlyTheArmedAllocationFailsAndPausedOnesDoNotCount) {
  alloc_failure::Arm(2);
  void* first = std::malloc(4);
  void* second = std::malloc(4);
  void* third = std::malloc(4);
  {
    alloc_failure::Paused paused;
    std::free(std::malloc(4));
  }
  const uint64_t count = alloc_failure::Count();
  alloc_failure::Disarm();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(count, 3u);
  std::free(first);
  std::free(third);
}

TEST(AllocFailure, OtherThreadsNeitherCountNorFail) {
  std::atomic<bool> armed{false};
  bool otherFailed = false;
  std::thread other([&] {
    while (!armed) std::this_thread::yield();
    try {
      std::vector<int> v(1000);
      g_sink = v.data();
    } catch (const std::bad_alloc&) {
      otherFailed = true;
    }
  });
  alloc_failure::Arm(1);
  armed = true;
  other.join();
  const bool reached = alloc_failure::Reached();
  alloc_failure::Disarm();
  EXPECT_FALSE(otherFailed);
  EXPECT_FALSE(reached);
}

TEST(AllocFailure, SweepVisitsEveryAllocationThenStops) {
  std::vector<uint64_t> failedAt;
  const uint64_t runs = alloc_failure::Sweep([&](uint64_t n) {
    alloc_failure::Outcome outcome = alloc_failure::RunArmed(n, [] {
      for (int i = 0; i < 3; ++i) KQFreeBytes(KQAllocBytes(8));
    });
    EXPECT_EQ(outcome.reached, outcome.memoryException) << n;
    if (outcome.reached) failedAt.push_back(n);
  });
  EXPECT_EQ(runs, 4u);
  EXPECT_EQ(failedAt, (std::vector<uint64_t>{1, 2, 3}));
}

#if defined(__SANITIZE_ADDRESS__)
__attribute__((noinline)) void LeakThroughEveryForm() {
  g_sink = new int[4];
  g_sink = std::malloc(32);
  g_sink = KQAllocBytes(16);
  g_sink = nullptr;
}

// Blocks from the replacements are the sanitizer's own, so a leak through them is still found:
// a child that leaks and exits fails with LeakSanitizer's report.
TEST(AllocFailureDeathTest, LeakSanitizerStillSeesLeaks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LeakThroughEveryForm();
        std::exit(0);
      },
      [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
      "LeakSanitizer: detected memory leaks");
}
#endif

}  // namespace
