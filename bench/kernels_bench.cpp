// Row kernels and scalers in Mpixel/s, every form (reference, SSE2, AVX2) in one run, beside
// memcpy/memset of the same bytes and pixman's OVER of a8r8g8b8 onto a8r8g8b8. Two pictures:
// a title layer (mostly transparent, opaque glyphs with anti-aliased edges, over an opaque
// picture), random alphas on both layers, and a layer of random alphas over an opaque picture
// (compositing onto a frame); each on a batch of 1920-pixel rows and on a whole 1920 x 1080 frame. The ratios that matter are printed at the end.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernels/Kernels.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBatchRows = 16;  // the row benchmarks: 16 rows of 1920 pixels, in cache

struct Picture {
  std::vector<DWORD> top, bottom;                            // the layer and what it is laid on
  std::vector<DWORD> topPremultiplied, bottomPremultiplied;  // the same for pixman
  int rows = 0;
};

DWORD Premultiply(DWORD p) {
  const DWORD a = p >> 24;
  DWORD r = a << 24;
  for (int s = 0; s < 24; s += 8) r |= ((((p >> s) & 0xFF) * a + 127) / 255) << s;
  return r;
}

// Text lines of rounded glyph strokes: opaque inside, a 1.5-pixel anti-aliased edge, and
// transparent elsewhere (about four fifths of the frame).
DWORD TitlePixel(int x, int y) {
  const int band = y % 180;
  if (band < 40 || band > 130 || x < 120 || x > 1800) return 0x00000000;
  const double cx = (x % 48) - 24.0, cy = band - 85.0;
  const double stroke = std::fabs(std::hypot(cx * 1.4, cy * 0.55) - 18.0) - 5.0;  // rings
  const double coverage = stroke <= 0 ? 1.0 : stroke >= 1.5 ? 0.0 : 1.0 - stroke / 1.5;
  return static_cast<DWORD>(coverage * 255.0 + 0.5) << 24 | 0xF0F0E0;
}

enum class Scene { kTitle, kRandom, kRandomOnPicture };
constexpr Scene kScenes[] = {Scene::kTitle, Scene::kRandom, Scene::kRandomOnPicture};
const char* SceneName(Scene s) {
  return s == Scene::kTitle ? "title" : s == Scene::kRandom ? "random" : "onpicture";
}

Picture MakePicture(Scene scene, int rows, int rowStep) {
  std::mt19937 rng(scene == Scene::kTitle ? 7 : scene == Scene::kRandom ? 11 : 13);
  Picture p;
  p.rows = rows;
  p.top.resize(static_cast<size_t>(rows) * kWidth);
  p.bottom.resize(p.top.size());
  for (int r = 0; r < rows; ++r) {
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(r) * kWidth + x;
      if (scene == Scene::kTitle) {
        p.top[i] = TitlePixel(x, r * rowStep);
        p.bottom[i] = 0xFF000000u | (rng() & 0xFFFFFF);
      } else {
        p.top[i] = rng();
        p.bottom[i] = scene == Scene::kRandom ? rng() : 0xFF000000u | (rng() & 0xFFFFFF);
      }
    }
  }
  for (DWORD v : p.top) p.topPremultiplied.push_back(Premultiply(v));
  for (DWORD v : p.bottom) p.bottomPremultiplied.push_back(Premultiply(v));
  return p;
}

const Picture& Pictures(Scene scene, bool frame) {
  static const Picture pictures[6] = {
      MakePicture(Scene::kTitle, kBatchRows, 1080 / kBatchRows),
      MakePicture(Scene::kTitle, kHeight, 1),
      MakePicture(Scene::kRandom, kBatchRows, 1080 / kBatchRows),
      MakePicture(Scene::kRandom, kHeight, 1),
      MakePicture(Scene::kRandomOnPicture, kBatchRows, 1080 / kBatchRows),
      MakePicture(Scene::kRandomOnPicture, kHeight, 1)};
  return pictures[static_cast<int>(scene) * 2 + (frame ? 1 : 0)];
}

// One row operation: destination row (a fresh copy of the bottom), top row, spare output row.
using RowOp = std::function<void(DWORD* destination, const DWORD* top, DWORD* output, int count)>;

void RunRows(benchmark::State& state, const Picture& p, DWORD features, const RowOp& op,
             bool restores) {
  KQSetKernelFeatures(features);
  InitColorMixTable();
  std::vector<DWORD> work = p.bottom, output(p.bottom.size());
  for (auto _ : state) {
    if (restores) {
      state.PauseTiming();
      std::memcpy(work.data(), p.bottom.data(), work.size() * 4);
      state.ResumeTiming();
    }
    for (int r = 0; r < p.rows; ++r) {
      const size_t at = static_cast<size_t>(r) * kWidth;
      op(work.data() + at, p.top.data() + at, output.data() + at, kWidth);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * p.rows * kWidth);
  KQSetKernelFeatures(~0u);
}

void RunPixman(benchmark::State& state, const Picture& p) {
  std::vector<DWORD> work = p.bottomPremultiplied;
  std::vector<DWORD> top = p.topPremultiplied;
  pixman_image_t* src = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, kWidth, p.rows, reinterpret_cast<uint32_t*>(top.data()), kWidth * 4);
  pixman_image_t* dst = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, kWidth, p.rows, reinterpret_cast<uint32_t*>(work.data()), kWidth * 4);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), p.bottomPremultiplied.data(), work.size() * 4);
    state.ResumeTiming();
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, p.rows);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * p.rows * kWidth);
}

struct KernelEntry {
  const char* name;
  bool restores;  // writes its destination in place, which is refreshed before every pass
  RowOp op;
};

const std::vector<KernelEntry>& KernelEntries() {
  static const std::vector<KernelEntry> entries = {
      {"ColorMixBuf2", true,
       [](DWORD* d, const DWORD* s, DWORD*, int n) { MMX_ColorMixBuf(d, s, n); }},
      {"ColorMixBuf3", false,
       [](DWORD* d, const DWORD* s, DWORD* o, int n) {
         MMX_ColorMixBuf(d, const_cast<DWORD*>(s), o, n);
       }},
      {"FadeColorMixBuf", false,
       [](DWORD* d, const DWORD* s, DWORD* o, int n) {
         MMX_FadeColorMixBuf(d, const_cast<DWORD*>(s), o, 128, n);
       }},
      {"ColorMixBufWithFade", true,
       [](DWORD* d, const DWORD* s, DWORD*, int n) { MMX_ColorMixBufWithFade(d, s, n, 128); }},
      {"ColorMixBuf_Not", true,
       [](DWORD* d, const DWORD* s, DWORD*, int n) { MMX_ColorMixBuf_Not(d, s, n); }},
      {"ColorMixBufWithFade_Not", true,
       [](DWORD* d, const DWORD* s, DWORD*, int n) { MMX_ColorMixBufWithFade_Not(d, s, n, 128); }},
      {"ColorMixBuf4", true,
       [](DWORD* d, const DWORD* s, DWORD*, int n) { MMX_ColorMixBuf4(d, s, n); }},
      {"MixColorToBK_RowFirst", true,
       [](DWORD* d, const DWORD*, DWORD*, int n) { MMX_MixColorToBK(d, 0x80336699u, n); }},
      {"MixColorToSolidBK", true,
       [](DWORD* d, const DWORD*, DWORD*, int n) { MMX_MixColorToSolidBK(d, 0xFF336699u, n); }},
      {"MixColorToBK_ColourFirst", true,
       [](DWORD* d, const DWORD*, DWORD*, int n) { MMX_MixColorToBK(0x80336699u, d, n); }},
      {"ColorMixBufWriteBack", true,
       [](DWORD* d, const DWORD* s, DWORD* o, int n) { MMX_ColorMixBufWriteBack(d, s, o, n); }},
      {"FadeColorMixBufWriteBack", true,
       [](DWORD* d, const DWORD* s, DWORD* o, int n) {
         MMX_FadeColorMixBufWriteBack(d, s, o, 128, n);
       }},
      {"FastMemcpyWithFade", false,
       [](DWORD*, const DWORD* s, DWORD* o, int n) { MMX_FastMemcpyWithFade(o, s, n, 128); }},
      {"FastMemcpy", false,
       [](DWORD*, const DWORD* s, DWORD* o, int n) { MMX_FastMemcpy(o, s, n); }},
      {"FastMemset", false,
       [](DWORD*, const DWORD*, DWORD* o, int n) { MMX_FastMemset(o, 0x80336699u, n); }},
  };
  return entries;
}

// The scalers: a 1280 x 720 source stretched to 1920 pixels a row, the line pair advancing with
// the row (a whole frame is 1080 such rows).
struct ScaleSetup {
  std::vector<DWORD> source, table, vertical;
  ScaleSetup() : source(1280 * 721), table(kWidth), vertical(kHeight) {
    std::mt19937 rng(3);
    for (DWORD& v : source) v = rng();
    CreateBiLinerScaleTable(table.data(), 1280, kWidth, 1);
    CreateBiLinerScaleTable(vertical.data(), 720, kHeight, 0);
  }
};

void RunScaler(benchmark::State& state, DWORD features, int rows, int which) {
  static const ScaleSetup setup;
  KQSetKernelFeatures(features);
  std::vector<DWORD> out(static_cast<size_t>(rows) * kWidth);
  for (auto _ : state) {
    for (int r = 0; r < rows; ++r) {
      const DWORD e = setup.vertical[r * (kHeight / rows)];
      const DWORD* line = setup.source.data() + (e & 0xFFFF) * 1280;
      DWORD* d = out.data() + static_cast<size_t>(r) * kWidth;
      switch (which) {
        case 0:
          MMX_BiLinerScalBuf(d, line, setup.table.data(), 1280, kWidth, e >> 16);
          break;
        case 1:
          MMX_BiLinerScalBufWithFade(d, line, setup.table.data(), 1280, kWidth, e >> 16, 128);
          break;
        case 2:
          LinerScalBuf(d, line, setup.table.data(), kWidth);
          break;
        default:
          LinerScalBufWithFade(d, line, setup.table.data(), kWidth, 128);
          break;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * rows * kWidth);
  KQSetKernelFeatures(~0u);
}

// "avx2" is the AVX2 form as this processor runs it; where that stores chosen lanes by the masked
// store, "avx2-lanes" is the same form storing them one by one, as other processors run it.
// "avx512" is the AVX2 set with its over mixes on AVX-512, where the processor has it.
const char* FormName(DWORD f) {
  if (f == 0) return "ref";
  if (f == KQ_KERNEL_SSE2) return "sse2";
  if (f & KQ_KERNEL_AVX512) return "avx512";
  return (f & KQ_KERNEL_MASKED_STORE) || !(KQGetKernelFeatures() & KQ_KERNEL_MASKED_STORE)
             ? "avx2"
             : "avx2-lanes";
}

std::vector<DWORD> Forms() {
  std::vector<DWORD> forms = {0, KQ_KERNEL_SSE2};
  const DWORD all = KQGetKernelFeatures();
  if (all & KQ_KERNEL_MASKED_STORE) forms.push_back(KQ_KERNEL_SSE2 | KQ_KERNEL_AVX2);
  if (all & KQ_KERNEL_AVX2) forms.push_back(all & ~KQ_KERNEL_AVX512);
  if (all & KQ_KERNEL_AVX512) forms.push_back(all);
  return forms;
}

void RegisterAll() {
  for (bool frame : {false, true}) {
    const char* size = frame ? "frame" : "rows";
    for (Scene sc : kScenes) {
      const char* scene = SceneName(sc);
      const Picture* p = &Pictures(sc, frame);
      for (const KernelEntry& k : KernelEntries()) {
        for (DWORD f : Forms()) {
          const std::string name =
              std::string(k.name) + "/" + scene + "/" + size + "/" + FormName(f);
          benchmark::RegisterBenchmark(name.c_str(), [p, f, &k](benchmark::State& s) {
            RunRows(s, *p, f, k.op, k.restores);
          })->UseRealTime();
        }
      }
      benchmark::RegisterBenchmark((std::string("PixmanOver/") + scene + "/" + size).c_str(),
                                   [p](benchmark::State& s) { RunPixman(s, *p); })
          ->UseRealTime();
      benchmark::RegisterBenchmark((std::string("memcpy/") + scene + "/" + size).c_str(),
                                   [p](benchmark::State& s) {
                                     RunRows(
                                         s, *p, 0,
                                         [](DWORD*, const DWORD* src, DWORD* o, int n) {
                                           std::memcpy(o, src, static_cast<size_t>(n) * 4);
                                         },
                                         false);
                                   })
          ->UseRealTime();
      benchmark::RegisterBenchmark((std::string("memset/") + scene + "/" + size).c_str(),
                                   [p](benchmark::State& s) {
                                     RunRows(
                                         s, *p, 0,
                                         [](DWORD*, const DWORD*, DWORD* o, int n) {
                                           std::memset(o, 0x5A, static_cast<size_t>(n) * 4);
                                         },
                                         false);
                                   })
          ->UseRealTime();
    }
    const char* scalers[] = {"BiLinerScalBuf", "BiLinerScalBufWithFade", "LinerScalBuf",
                             "LinerScalBufWithFade"};
    for (int which = 0; which < 4; ++which) {
      for (DWORD f : Forms()) {
        const std::string name =
            std::string(scalers[which]) + "/stretch/" + size + "/" + FormName(f);
        const int rows = frame ? kHeight : kBatchRows;
        benchmark::RegisterBenchmark(name.c_str(), [f, rows, which](benchmark::State& s) {
          RunScaler(s, f, rows, which);
        })->UseRealTime();
      }
    }
  }
}

// Keeps every rate of the run and prints the target ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      std::string name = run.benchmark_name();
      const std::string suffix = "/real_time";
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
      if (it != run.counters.end()) rates_[name] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const DWORD all = KQGetKernelFeatures();
    const std::string best = (all & KQ_KERNEL_AVX512) ? "avx512"
                             : (all & KQ_KERNEL_AVX2) ? "avx2"
                                                      : "sse2";
    std::printf("\nRatios (same run; best vector form = %s)\n", best.c_str());
    for (const char* size : {"rows", "frame"}) {
      std::printf("-- %s\n", size);
      for (const char* scene : {"random", "onpicture", "title"}) {
        auto rate = [&](const std::string& n) { return rates_.count(n) ? rates_[n] : 0.0; };
        if (!rate("ColorMixBuf2/" + std::string(scene) + "/" + size + "/ref")) continue;
        const std::string tail = std::string("/") + scene + "/" + size;
        for (const KernelEntry& k : KernelEntries()) {
          const double ref = rate(k.name + tail + "/ref");
          std::printf("  %-26s %-6s  sse2/ref %6.2f  %s/ref %6.2f  %s %8.1f Mpx/s\n", k.name, scene,
                      rate(k.name + tail + "/sse2") / ref, best.c_str(),
                      rate(k.name + tail + "/" + best) / ref, best.c_str(),
                      rate(k.name + tail + "/" + best) / 1e6);
        }
        std::printf("  %-26s %-6s  %s/pixman %6.2f  (pixman %8.1f Mpx/s)\n", "ColorMixBuf2 vs OVER",
                    scene, best.c_str(),
                    rate("ColorMixBuf2" + tail + "/" + best) / rate("PixmanOver" + tail),
                    rate("PixmanOver" + tail) / 1e6);
        std::printf("  %-26s %-6s  FastMemcpy/memcpy %5.2f  FastMemset/memset %5.2f\n",
                    "plain copies", scene,
                    rate("FastMemcpy" + tail + "/" + best) / rate("memcpy" + tail),
                    rate("FastMemset" + tail + "/" + best) / rate("memset" + tail));
      }
      for (const char* s :
           {"BiLinerScalBuf", "BiLinerScalBufWithFade", "LinerScalBuf", "LinerScalBufWithFade"}) {
        const std::string n = std::string(s) + "/stretch/" + size + "/";
        if (!rates_.count(n + "ref")) continue;
        std::printf("  %-26s stretch sse2/ref %6.2f  %s/ref %6.2f\n", s,
                    rates_[n + "sse2"] / rates_[n + "ref"], best.c_str(),
                    rates_[n + best] / rates_[n + "ref"]);
      }
    }
  }

 private:
  std::map<std::string, double> rates_;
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
