// Blits of a 1920 x 1080 frame in Mpixel/s: a title layer laid over a frame with BLT_MIX and a
// plain copy of a frame, through the row-parallel path with 1, 2 and 4 workers, through
// BitBltOrig, through the bare row kernel over the same rows, and (for the copy) one memcpy of
// the frame. The ratios that matter are printed at the end with the machine's core count (run
// with --benchmark_repetitions=N to have them taken from the medians).
#include <KQCommon/KQCommon.h>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

// Lines of glyph boxes: opaque cores, a two-pixel faded rim, transparent between them and
// between the lines (about three quarters of the layer).
DWORD TitleLayerPixel(int x, int y) {
  const int line = y % 120, column = x % 40;
  if (line < 30 || line >= 90 || x < 100 || x >= 1820 || column >= 30) return 0x00000000;
  const int rim = std::min(std::min(line - 30, 89 - line), std::min(column, 29 - column));
  const DWORD alpha = rim >= 2 ? 0xFF : rim == 1 ? 0xAA : 0x55;
  return alpha << 24 | 0x00F0E8D0;
}

struct Frames {
  CKQBuffer layer, frame, copySource;
  Frames() {
    layer.Create(kWidth, kHeight, 0);
    frame.Create(kWidth, kHeight, BUFFER_FLAG_MMX);
    copySource.Create(kWidth, kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const size_t i = static_cast<size_t>(y) * kWidth + x;
        layer.m_pBits[i] = TitleLayerPixel(x, y);
        frame.m_pBits[i] = 0xFF000000u | static_cast<DWORD>((x * 7 + y * 3) & 0xFFFFFF);
        copySource.m_pBits[i] = static_cast<DWORD>(i * 2654435761u);
      }
    InitColorMixTable();
  }
};

Frames& TheFrames() {
  static Frames frames;
  return frames;
}

// The operations; each covers the whole frame once.
enum class Op { kMix, kCopy };

void Parallel(benchmark::State& state, Op op) {
  Frames& f = TheFrames();
  tbb::global_control workers(tbb::global_control::max_allowed_parallelism,
                              static_cast<size_t>(state.range(0)));
  POINT origin{0, 0};
  for (auto _ : state) {
    if (op == Op::kMix)
      f.frame.BitBlt(0, 0, &f.layer, 0, 0, -1, -1, BLT_MIX, 255, nullptr, FIELD_BOTH);
    else
      f.frame.BitBlt(&origin, &f.copySource, nullptr, BLT_COPY, 255, nullptr, FIELD_BOTH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void Orig(benchmark::State& state, Op op) {
  Frames& f = TheFrames();
  KQBuffer* source = op == Op::kMix ? &f.layer : &f.copySource;
  const DWORD mode = op == Op::kMix ? BLT_MIX : BLT_COPY;
  for (auto _ : state) {
    f.frame.BitBltOrig(0, 0, source, 0, 0, -1, -1, mode, 255, nullptr, FIELD_BOTH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void RowKernel(benchmark::State& state, Op op) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      DWORD* d = f.frame.m_pBits + static_cast<size_t>(y) * kWidth;
      if (op == Op::kMix)
        MMX_ColorMixBuf(d, f.layer.m_pBits + static_cast<size_t>(y) * kWidth, kWidth);
      else
        MMX_FastMemcpy(d, f.copySource.m_pBits + static_cast<size_t>(y) * kWidth, kWidth);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void Memcpy(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    std::memcpy(f.frame.m_pBits, f.copySource.m_pBits, kPixels * sizeof(DWORD));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void RegisterAll() {
  for (Op op : {Op::kMix, Op::kCopy}) {
    const std::string name = op == Op::kMix ? "Mix" : "Copy";
    benchmark::RegisterBenchmark((name + "/parallel").c_str(), Parallel, op)
        ->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/orig").c_str(), Orig, op)
        ->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/rowkernel").c_str(), RowKernel, op)
        ->UseRealTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Copy/memcpy", Memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// Keeps every rate of the run and prints the target ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the median stands for the benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      auto it = run.counters.find("items_per_second");
      std::string name = run.run_name.str();
      const std::string suffix = "/real_time";
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
      if (it != run.counters.end()) m_rates[name] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto rate = [&](const std::string& n) { return m_rates.count(n) ? m_rates[n] : 0.0; };
    std::printf("\nMachine: %u hardware threads, oneTBB default concurrency %d\n",
                std::thread::hardware_concurrency(), tbb::info::default_concurrency());
    std::printf("Rates (Mpixel/s): Mix parallel 1/2/4 %.0f / %.0f / %.0f, orig %.0f, row kernel %.0f\n",
                rate("Mix/parallel/1") / 1e6, rate("Mix/parallel/2") / 1e6,
                rate("Mix/parallel/4") / 1e6, rate("Mix/orig") / 1e6, rate("Mix/rowkernel") / 1e6);
    std::printf("                  Copy parallel 1/2/4 %.0f / %.0f / %.0f, orig %.0f, row kernel %.0f, memcpy %.0f\n",
                rate("Copy/parallel/1") / 1e6, rate("Copy/parallel/2") / 1e6,
                rate("Copy/parallel/4") / 1e6, rate("Copy/orig") / 1e6,
                rate("Copy/rowkernel") / 1e6, rate("Copy/memcpy") / 1e6);
    std::printf("Ratios (same run)\n");
    for (int w : {1, 2, 4})
      std::printf("  BLT_MIX title layer, parallel %d workers / BitBltOrig   %5.2f\n", w,
                  rate("Mix/parallel/" + std::to_string(w)) / rate("Mix/orig"));
    for (int w : {1, 2, 4})
      std::printf("  plain copy (POINT), parallel %d workers / memcpy        %5.2f\n", w,
                  rate("Copy/parallel/" + std::to_string(w)) / rate("Copy/memcpy"));
    std::printf("  BitBltOrig / row kernel over the same rows: mix %5.3f, copy %5.3f\n",
                rate("Mix/orig") / rate("Mix/rowkernel"), rate("Copy/orig") / rate("Copy/rowkernel"));
  }

 private:
  std::map<std::string, double> m_rates;
};

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
