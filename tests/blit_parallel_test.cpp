// Row-parallel blits under concurrency: several host threads blitting at once (the first of
// them also making the shared row partitioner), blits nested in worker tasks, and tall blits
// whose four chunks hold many rows, each compared with the reference or BitBltOrig. Small blits
// run their chunks on the calling thread, so blends large enough for the workers (256 Ki blended
// pixels) are also run from several host threads and from worker tasks at once.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <tbb/parallel_for.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "blit_reference.h"

using namespace blit_reference;

namespace {

struct Request {
  LONG x, y;
  DWORD mode;
  int fade;
  FIELD field;
};

const Request kRequests[] = {
    {-7, 3, BLT_MIX, 128, FIELD_ODD},     {5, -2, BLT_MIX, 255, FIELD_BOTH},
    {0, 0, BLT_COPY, 200, FIELD_EVEN},    {11, 9, BLT_COPY, 255, FIELD_BOTH},
    {3, 1, BLT_MIX_NOT, 60, FIELD_BOTH},  {-1, -1, 7, 300, FIELD_ODD},
    {2, 4, BLT_COPY, 0, FIELD_BOTH},      {9, 0, static_cast<DWORD>(BLT_MIX), -5, FIELD_EVEN},
};

// Blits `r` through the parallel path and through BitBltOrig, each on its own copy of `dest`.
testing::AssertionResult ParallelMatchesSerial(const Canvas& dest, KQBuffer& source,
                                               const Request& r, bool viaPoint) {
  Canvas parallel(dest), serial(dest);
  Destination p(parallel.record), s(serial.record);
  POINT at{r.x, r.y};
  const int got = viaPoint
                      ? p.BitBlt(&at, &source, nullptr, r.mode, r.fade, nullptr, r.field)
                      : p._BitBltWithoutLock(r.x, r.y, &source, 0, 0, -1, -1, r.mode, r.fade,
                                             nullptr, r.field);
  const int want = s.BitBltOrig(r.x, r.y, &source, 0, 0, -1, -1, r.mode, r.fade, nullptr, r.field);
  if (got != want) return testing::AssertionFailure() << "result " << got << ", want " << want;
  return SameBlock(parallel, serial);
}

// Declared first: its threads run the first parallel blits of the process.
TEST(BlitParallel, HostThreadsBlitAtOnce) {
  InitColorMixTable();
  std::mt19937 rng(9);
  Canvas source(150, 90, 160, 0, rng);
  std::vector<Canvas> dests;
  for (int t = 0; t < 6; ++t) dests.emplace_back(170, 100, 171, t % 2 ? BUFFER_FLAG_MMX : 0, rng);

  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < 6) std::this_thread::yield();
      for (int i = 0; i < 16; ++i)
        if (!ParallelMatchesSerial(dests[t], source.record, kRequests[(t + i) % 8], i % 2))
          failures.fetch_add(1);
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(BlitParallel, BlitsNestedInWorkerTasks) {
  InitColorMixTable();
  std::mt19937 rng(10);
  Canvas source(64, 40, 64, 0, rng);
  std::vector<Canvas> dests;
  for (int t = 0; t < 8; ++t) dests.emplace_back(80, 48, 83, BUFFER_FLAG_MMX, rng);
  std::atomic<int> failures{0};
  tbb::parallel_for(0, 8, [&](int t) {
    for (int i = 0; i < 8; ++i)
      if (!ParallelMatchesSerial(dests[t], source.record, kRequests[(t + i) % 8], i % 2))
        failures.fetch_add(1);
  });
  EXPECT_EQ(failures.load(), 0);
}

// Blends large enough to go to the workers, from host threads and from worker tasks at once:
// every chunk runs where the scheduler puts it while other blits borrow the shared partitioner.
TEST(BlitParallel, LargeBlendsFromHostThreadsAndWorkerTasks) {
  InitColorMixTable();
  std::mt19937 rng(13);
  Canvas source(520, 512, 521, 0, rng);
  const Request kLarge[] = {{0, 0, BLT_MIX, 255, FIELD_BOTH},
                            {-1, 2, BLT_MIX_NOT, 128, FIELD_BOTH},
                            {1, -1, 7, 300, FIELD_BOTH}};
  std::vector<Canvas> dests;
  for (int t = 0; t < 5; ++t) dests.emplace_back(522, 514, 525, t % 2 ? BUFFER_FLAG_MMX : 0, rng);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2; ++i)
        if (!ParallelMatchesSerial(dests[t], source.record, kLarge[(t + i) % 3], i % 2))
          failures.fetch_add(1);
    });
  tbb::parallel_for(3, 5, [&](int t) {
    if (!ParallelMatchesSerial(dests[t], source.record, kLarge[t % 3], t % 2))
      failures.fetch_add(1);
  });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// Tall and wide cases, so that every chunk holds many rows, against the reference.
TEST(BlitParallel, TallBlitsAgreeWithTheReference) {
  InitColorMixTable();
  std::mt19937 rng(11);
  const DWORD kModes[] = {BLT_COPY, BLT_MIX, BLT_MIX_NOT, 7};
  const int kFades[] = {0, 1, 128, 254, 255, 300, -5};
  int drawn = 0;
  for (int i = 0; i < 600; ++i) {
    const int w = 1 + rng() % 40, h = 1 + rng() % 60;
    Canvas dest(w, h, w + rng() % 5, rng() % 2 ? BUFFER_FLAG_MMX : 0u, rng);
    const int sw = 1 + rng() % 40, sh = 1 + rng() % 60;
    Canvas source(sw, sh, sw + rng() % 5, 0, rng);
    Placement p{w, h, Pick(rng, -w / 2, w), Pick(rng, -h / 2, h), Pick(rng, -5, sw / 2),
                Pick(rng, -5, sh / 2), rng() % 2 ? -1 : Pick(rng, 0, sw + 3),
                rng() % 2 ? -1 : Pick(rng, 0, sh + 3), rng() % 2 == 0, RECT{},
                kFields[rng() % 6]};
    p.clip = RECT{Pick(rng, -5, w / 2), Pick(rng, -5, h / 2), Pick(rng, w / 2, w + 5),
                  Pick(rng, h / 2, h + 5)};
    const DWORD mode = kModes[rng() % 4];
    const int fade = kFades[rng() % 7];
    Canvas want(dest), got(dest);
    const int wantResult = ModelBlit(want, source.record, p, mode, fade);
    Destination d(got.record);
    const int result = d._BitBltWithoutLock(p.x, p.y, &source.record, p.srcLeft, p.srcTop,
                                            p.srcRight, p.srcBottom, mode, fade,
                                            p.hasClip ? &p.clip : nullptr,
                                            static_cast<FIELD>(p.field));
    ASSERT_EQ(result, wantResult) << "case " << i;
    ASSERT_TRUE(SameBlock(got, want)) << "case " << i;
    drawn += result;
  }
  EXPECT_GT(drawn, 200);
}

}  // namespace
