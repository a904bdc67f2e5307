// The row-parallel operations under every scheduler set-up a host may have: each set-up runs in a
// child process of its own (this program started again), composes the same frames with every
// operation family, mode, fade class and field, and sends back a digest of the frame after every
// operation and the final frames and backgrounds word for word. They must equal the frames of a
// child that composes them one after another on its main thread with the default scheduler.
// Set-ups that run without InitColorMixTable check the table built on first use.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr char kSetupVariable[] = "KQ_HOST_SETUP";
constexpr char kFramesVariable[] = "KQ_HOST_SETUP_FRAMES";  // the serial child's, when given

// A blended 1024 x 256 blit is just enough work for the blit to go parallel.
constexpr int kWidth = 1024, kHeight = 256;
constexpr int kSmallWidth = 256, kSmallHeight = 64;

struct Pixels {
  std::vector<DWORD> words;
  KQBuffer record;
  Pixels(int w, int h, std::mt19937& rng) : words(static_cast<size_t>(w) * h) {
    // Alphas 0 and 255 often, so every branch of the mixes is taken.
    for (DWORD& p : words) {
      const DWORD pick = rng() % 4;
      const DWORD alpha = pick == 0 ? 0 : pick == 1 ? 255 : rng() & 0xFF;
      p = (alpha << 24) | (rng() & 0xFFFFFF);
    }
    record.m_nWidth = record.m_nPitch = w;
    record.m_nHeight = h;
    record.m_pBits = words.data();
  }
};

uint64_t Digest(const std::vector<DWORD>& words) {
  uint64_t h = 1469598103934665603ull;
  for (DWORD w : words) h = (h ^ w) * 1099511628211ull;
  return h;
}

// A shrinking stretch, nine rounds of the five families, then the fills and row kernels.
constexpr size_t kOperations = 1 + 9 * 5 + 1;

// One layer stack of the frames: the operations of every row-parallel family, in one order.
struct Composition {
  std::vector<uint64_t> digests;  // of frame and background after each operation
  std::vector<DWORD> frame, background;
};

void Mix(std::vector<DWORD>& row) {
  // The exported row kernels that read the colour-mix table, called directly.
  std::vector<DWORD> top(row.rbegin(), row.rend()), out(row.size());
  const int n = static_cast<int>(row.size());
  MMX_ColorMixBuf(row.data(), top.data(), n);
  MMX_ColorMixBufWithFade(row.data(), top.data(), n, 77);
  MMX_ColorMixBuf_Not(row.data(), top.data(), n);
  MMX_ColorMixBufWithFade_Not(row.data(), top.data(), n, 200);
  MMX_ColorMixBuf4(row.data(), top.data(), n);
  MMX_ColorMixBuf(row.data(), top.data(), out.data(), n);
  MMX_FadeColorMixBuf(out.data(), top.data(), row.data(), 99, n);
  MMX_MixColorToBK(row.data(), 0x80336699u, n);
  MMX_MixColorToBK(0x40996633u, row.data(), n);
  row[0] = MMX_FastColorMix(row[1], 0x7F102030u);
}

// Runs one operation of a composition; a set-up may run each one inside an arena of its own.
using Around = std::function<void(const std::function<void()>&)>;
void Directly(const std::function<void()>& operation) { operation(); }

Composition Compose(int job, const Around& around = Directly) {
  std::mt19937 rng(1000 + job);
  Pixels frame(kWidth, kHeight, rng), background(kWidth, kHeight, rng);
  Pixels layer(kWidth, kHeight, rng), small(kSmallWidth, kSmallHeight, rng);
  CKQBuffer f(&frame.record);
  Composition c;
  auto record = [&] {
    c.digests.push_back(Digest(frame.words) ^ (Digest(background.words) << 1));
  };
  auto run = [&](const std::function<void()>& operation) {
    around(operation);
    record();
  };
  // A shrinking blend first: a host that forgot InitColorMixTable met its first blend there.
  run([&] {
    f.StretchBlt(7, 3, 7 + 800, 3 + 200, &layer.record, 0, 0, -1, -1, BLT_MIX, 255, nullptr,
                 FIELD_BOTH);
  });
  const DWORD modes[] = {BLT_COPY, BLT_MIX, BLT_MIX_NOT};
  const int fades[] = {255, 100, 0};
  const FIELD fields[] = {FIELD_BOTH, FIELD_ODD, FIELD_EVEN};
  int n = 0;
  for (DWORD mode : modes)
    for (int fade : fades) {
      const FIELD field = fields[n % 3];
      const bool enlarge = n % 2 == 0;
      KQBuffer* from = enlarge ? &small.record : &layer.record;
      const LONG right = enlarge ? kWidth : 800, bottom = enlarge ? kHeight : 200;
      run([&] { f.BitBlt(n, 0, &layer.record, 0, 0, -1, -1, mode, fade, nullptr, field); });
      run([&] {
        f.StretchBlt(0, 1, right, bottom + 1, from, 0, 0, -1, -1, mode, fade, nullptr, field);
      });
      run([&] {
        f.StretchBltForField(3, 0, right, bottom, from, 0, 0, -1, -1, mode, fade, nullptr, field);
      });
      run([&] {
        f.BitBltWithBk(0, n, &layer.record, &background.record, 0, 0, -1, -1, mode, fade,
                       nullptr, field, n % 2);
      });
      run([&] {
        f.StretchBltWithBk(0, 0, right, bottom, from, &background.record, 0, 0, -1, -1, mode,
                           fade, nullptr, field, (n + 1) % 2);
      });
      ++n;
    }
  run([&] {
    f.MixColor(0x60A0B0C0u, nullptr, BLT_MIX_NOT, FIELD_ODD);
    std::vector<DWORD> row(frame.words.begin(), frame.words.begin() + 333);
    Mix(row);
    std::copy(row.begin(), row.end(), frame.words.begin());
  });
  c.frame = frame.words;
  c.background = background.words;
  return c;
}

constexpr int kManyJobs = 32;

// ---- the child --------------------------------------------------------------------------------

void Send(const std::vector<Composition>& results) {
  for (const Composition& c : results) {
    for (const auto* v : {&c.frame, &c.background}) {
      if (std::fwrite(v->data(), sizeof(DWORD), v->size(), stdout) != v->size()) std::exit(3);
    }
    if (std::fwrite(c.digests.data(), sizeof(uint64_t), c.digests.size(), stdout) !=
        c.digests.size())
      std::exit(3);
  }
  std::fflush(stdout);
}

// Each set-up: whether it calls InitColorMixTable, the number of frames, and how it runs them.
struct HostSetup {
  const char* name;
  bool initialisesTable;
  int jobs;
  void (*run)(std::vector<Composition>& results);
};

void OneAfterAnother(std::vector<Composition>& r) {
  for (size_t k = 0; k < r.size(); ++k) r[k] = Compose(static_cast<int>(k));
}

// Limits the process to the processor it runs on, before the scheduler starts.
void OneProcessor() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) std::exit(4);
}

// Runs `work` in `arena`, which may hand it to the thread in one of its slots and back; the
// atomic shows that hand-over to ThreadSanitizer, which does not see inside oneTBB.
void Execute(tbb::task_arena& arena, const std::function<void()>& work) {
  std::atomic<int> handOver{0};
  handOver.store(1, std::memory_order_release);
  arena.execute([&] {
    handOver.load(std::memory_order_acquire);
    work();
    handOver.store(2, std::memory_order_release);
  });
  handOver.load(std::memory_order_acquire);
}

void OnThreads(std::vector<Composition>& r, const std::function<void(int)>& each) {
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (size_t k = 0; k < r.size(); ++k)
    threads.emplace_back([&, k] {
      // All start their first blend together.
      ready.fetch_add(1);
      while (ready.load() < static_cast<int>(r.size())) std::this_thread::yield();
      each(static_cast<int>(k));
    });
  for (std::thread& t : threads) t.join();
}

const HostSetup kSetups[] = {
    {"serial", true, kManyJobs, OneAfterAnother},
    {"one processor", true, 8,
     [](std::vector<Composition>& r) {
       OneProcessor();
       OneAfterAnother(r);
     }},
    {"global_control 1", true, 8,
     [](std::vector<Composition>& r) {
       tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
       OneAfterAnother(r);
     }},
    {"global_control 1 on one processor", true, 8,
     [](std::vector<Composition>& r) {
       OneProcessor();
       tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
       OneAfterAnother(r);
     }},
    {"task_arena 1 shared by 8 threads", true, 8,
     [](std::vector<Composition>& r) {
       // An arena of one thread has two slots: a second host thread can take the other one.
       tbb::task_arena arena(1);
       OnThreads(r, [&](int k) {
         r[k] = Compose(k, [&](const std::function<void()>& op) { Execute(arena, op); });
       });
     }},
    {"task_arena 2", true, 8,
     [](std::vector<Composition>& r) {
       tbb::task_arena arena(2);
       arena.execute([&] {
         tbb::parallel_for(0, static_cast<int>(r.size()), [&](int k) { r[k] = Compose(k); });
       });
     }},
    {"task_arena 16", true, 8,
     [](std::vector<Composition>& r) {
       tbb::task_arena arena(16);
       arena.execute([&] {
         tbb::parallel_for(0, static_cast<int>(r.size()), [&](int k) { r[k] = Compose(k); });
       });
     }},
    {"arenas 2, 4 and 1 nested in an arena of 16", true, 9,
     [](std::vector<Composition>& r) {
       tbb::task_arena outer(16);
       tbb::task_arena inner[3] = {tbb::task_arena(2), tbb::task_arena(4), tbb::task_arena(1)};
       outer.execute([&] {
         tbb::parallel_for(0, static_cast<int>(r.size()), [&](int k) {
           Execute(inner[k % 3], [&] { r[k] = Compose(k); });
         });
       });
     }},
    {"host parallel_for of 32 layers", true, kManyJobs,
     [](std::vector<Composition>& r) {
       tbb::parallel_for(0, static_cast<int>(r.size()), [&](int k) { r[k] = Compose(k); });
     }},
    {"host task_group of 8 layers", true, 8,
     [](std::vector<Composition>& r) {
       tbb::task_group group;
       for (int k = 0; k < static_cast<int>(r.size()); ++k)
         group.run([&r, k] { r[k] = Compose(k); });
       group.wait();
     }},
    {"8 std::threads", true, 8,
     [](std::vector<Composition>& r) { OnThreads(r, [&](int k) { r[k] = Compose(k); }); }},
    {"a fresh thread after the scheduler ran", true, 8,
     [](std::vector<Composition>& r) {
       tbb::parallel_for(0, 64, [](int) {});
       std::thread([&] { OneAfterAnother(r); }).join();
     }},
    {"no InitColorMixTable", false, 8,
     [](std::vector<Composition>& r) {
       OneAfterAnother(r);
       // After a release the next blend builds the table again, with the same entries.
       ReleaseColorMixTable();
       if (Compose(0).digests != r[0].digests) std::exit(5);
     }},
    {"no InitColorMixTable, 8 threads blending first", false, 8,
     [](std::vector<Composition>& r) { OnThreads(r, [&](int k) { r[k] = Compose(k); }); }},
    {"no InitColorMixTable, one processor", false, 8,
     [](std::vector<Composition>& r) {
       OneProcessor();
       OneAfterAnother(r);
     }},
};

// The child's work, before the test framework starts, when the variable names a set-up.
const bool kChild = [] {
  const char* name = std::getenv(kSetupVariable);
  if (!name) return false;
  for (const HostSetup& s : kSetups) {
    if (std::strcmp(s.name, name) != 0) continue;
    if (s.initialisesTable) InitColorMixTable();
    const char* frames = std::getenv(kFramesVariable);
    std::vector<Composition> results(frames ? std::atoi(frames) : s.jobs);
    s.run(results);
    Send(results);
    ReleaseColorMixTable();
    std::exit(0);
  }
  std::exit(2);
}();

// ---- the parent -------------------------------------------------------------------------------

struct ChildRun {
  int status = -1;
  std::vector<Composition> results;
};

ChildRun RunChild(const HostSetup& s, int jobs) {
  ChildRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kSetupVariable) + "=" + s.name);
  env.push_back(std::string(kFramesVariable) + "=" + std::to_string(jobs));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Started through the shell, so that a cross build's emulator can run it.
  std::string self(4096, '\0');
  self.resize(std::max<ssize_t>(readlink("/proc/self/exe", self.data(), self.size()), 0));
  std::string command = std::string(KQ_PROGRAM_RUNNER) + "'" + self + "'";
  char shell[] = "/bin/sh", dashC[] = "-c";
  char* argv[] = {shell, dashC, command.data(), nullptr};
  pid_t pid;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return run;
  }
  FILE* in = fdopen(out[0], "rb");
  const size_t words = static_cast<size_t>(kWidth) * kHeight;
  const size_t digests = kOperations;
  for (int k = 0; k < jobs; ++k) {
    Composition c;
    c.frame.resize(words);
    c.background.resize(words);
    c.digests.resize(digests);
    if (std::fread(c.frame.data(), sizeof(DWORD), words, in) != words ||
        std::fread(c.background.data(), sizeof(DWORD), words, in) != words ||
        std::fread(c.digests.data(), sizeof(uint64_t), digests, in) != digests)
      break;
    run.results.push_back(std::move(c));
  }
  std::fclose(in);
  waitpid(pid, &run.status, 0);
  return run;
}

size_t FirstDifference(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return i;
  return a.size();
}

class HostSetups : public ::testing::TestWithParam<int> {};

TEST_P(HostSetups, EveryWordAsComposedOneAfterAnother) {
  ASSERT_FALSE(kChild);
  const HostSetup& s = kSetups[GetParam()];
  const ChildRun reference = RunChild(kSetups[0], s.jobs);
  ASSERT_TRUE(WIFEXITED(reference.status) && WEXITSTATUS(reference.status) == 0)
      << "the serial child ended with status " << reference.status;
  ASSERT_EQ(reference.results.size(), static_cast<size_t>(s.jobs));
  const ChildRun run = RunChild(s, s.jobs);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << s.name << ": the child ended with status " << run.status;
  ASSERT_EQ(run.results.size(), static_cast<size_t>(s.jobs)) << s.name;
  for (int k = 0; k < s.jobs; ++k) {
    const Composition& got = run.results[k];
    const Composition& want = reference.results[k];
    for (size_t op = 0; op < want.digests.size(); ++op)
      ASSERT_EQ(got.digests[op], want.digests[op]) << s.name << ", frame " << k << ": operation "
                                                   << op << " is the first to differ";
    const size_t f = FirstDifference(got.frame, want.frame);
    ASSERT_EQ(f, want.frame.size()) << s.name << ", frame " << k << ": word " << f;
    const size_t b = FirstDifference(got.background, want.background);
    ASSERT_EQ(b, want.background.size()) << s.name << ", background " << k << ": word " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(, HostSetups,
                         ::testing::Range(1, static_cast<int>(std::size(kSetups))),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name;
                           for (const char* c = kSetups[info.param].name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
