// The compositing targets in one table. Every contender runs once per round, in a freshly shuffled
// order, with its destination restored and the caches flushed before it; the figure of a row is
// the median over the rounds of the per-round ratio (peer's time / ours, or 1 worker's time / 4
// workers'), with the quartiles and the extremes of those ratios as its spread. The machine is
// shared and its speed drifts within seconds: a ratio taken inside one round compares the two
// contenders under the same load.
//
//   targets_bench [--rounds N] [--filter TEXT|TEXT...] [--seed S]
//
// The filter keeps the rows whose label contains one of its parts.
//
// Work runs in oneTBB arenas of 1 and 4 threads, so the parallel rows use at most four cores.
#include <KQCommon/KQCommon.h>

#include <libyuv/scale_argb.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#include <pixman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- pictures ----------------------------------------------------------------------------------

DWORD Premultiply(DWORD p) {
  const DWORD a = p >> 24;
  DWORD r = a << 24;
  for (int s = 0; s < 24; s += 8) r |= ((((p >> s) & 0xFF) * a + 127) / 255) << s;
  return r;
}

enum class Fill { kRandom, kOpaque, kLayer };

// kRandom: every alpha; kOpaque: a picture; kLayer: a third transparent, a third opaque, a third
// partly transparent, as a title layer's edges and shadows are.
struct Picture {
  int width, height;
  std::vector<DWORD> pixels, premultiplied;
  Picture(int w, int h, Fill fill, unsigned seed)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h) {
    std::mt19937 rng(seed);
    for (DWORD& p : pixels) {
      const DWORD r = rng();
      if (fill == Fill::kRandom)
        p = r;
      else if (fill == Fill::kOpaque)
        p = r | 0xFF000000u;
      else
        p = r % 3 == 0 ? (r & 0x00FFFFFFu) : r % 3 == 1 ? (r | 0xFF000000u) : r;
    }
    premultiplied.reserve(pixels.size());
    for (DWORD p : pixels) premultiplied.push_back(Premultiply(p));
  }
  size_t bytes() const { return pixels.size() * sizeof(DWORD); }
};

// A CKQBuffer over its own copy of a picture, restorable to it.
struct Frame {
  const Picture& picture;
  CKQBuffer buffer;
  explicit Frame(const Picture& p, DWORD flags = BUFFER_FLAG_MMX) : picture(p) {
    buffer.Create(p.width, p.height, flags);
    Restore();
  }
  void Restore() { std::memcpy(buffer.m_pBits, picture.pixels.data(), picture.bytes()); }
  KQBuffer* record() { return &buffer; }
};

// A copy whose stores go around the caches, as a blit of a frame larger than the cache does it.
void StreamingCopy(DWORD* to, const DWORD* from, size_t words) {
#if defined(__SSE2__)
  size_t i = 0;
  for (; i < words && reinterpret_cast<uintptr_t>(to + i) % 16; ++i) to[i] = from[i];
  for (; i + 4 <= words; i += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  std::memcpy(to + i, from + i, (words - i) * sizeof(DWORD));
  _mm_sfence();
#else
  std::memcpy(to, from, words * sizeof(DWORD));
#endif
}

pixman_image_t* PixmanImage(std::vector<DWORD>& pixels, int w, int h) {
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(pixels.data()),
                                  w * 4);
}

// ---- the method --------------------------------------------------------------------------------

// Reading twice the last-level cache's size evicts every line of the previous contender.
void FlushCaches() {
  static std::vector<uint64_t> sweep(64u << 20 >> 3, 1);
  uint64_t sum = 0;
  for (size_t i = 0; i < sweep.size(); i += 8) sum += sweep[i];
  static volatile uint64_t sink;
  sink = sink + sum;
}

struct Contender {
  std::string name;
  std::function<void()> restore;  // outside the timing
  std::function<void()> run;
  std::vector<double> seconds;  // one per round
};

struct Row {
  std::string label;
  std::string ours, peer;  // ratio = time(peer) / time(ours)
  double target;           // 0: shown for information
};

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double at = q * (v.size() - 1);
  const size_t i = static_cast<size_t>(at);
  return i + 1 < v.size() ? v[i] + (at - i) * (v[i + 1] - v[i]) : v[i];
}

// Any of the |-separated parts of the filter in the label; an empty filter takes every row.
bool Matches(const std::string& label, const std::string& filter) {
  if (filter.empty()) return true;
  for (size_t from = 0;;) {
    const size_t bar = filter.find('|', from);
    const std::string part = filter.substr(from, bar == std::string::npos ? bar : bar - from);
    if (!part.empty() && label.find(part) != std::string::npos) return true;
    if (bar == std::string::npos) return false;
    from = bar + 1;
  }
}

class Harness {
 public:
  void Add(std::string name, std::function<void()> restore, std::function<void()> run) {
    m_contenders[name] = Contender{name, std::move(restore), std::move(run), {}};
  }
  void AddRow(Row row) { m_rows.push_back(std::move(row)); }

  void Run(int rounds, const std::string& filter, unsigned seed) {
    std::vector<Row> rows;
    std::vector<Contender*> active;
    for (const Row& r : m_rows) {
      if (!Matches(r.label, filter)) continue;
      rows.push_back(r);
      for (const std::string* n : {&r.ours, &r.peer}) {
        Contender* c = &m_contenders.at(*n);
        if (std::find(active.begin(), active.end(), c) == active.end()) active.push_back(c);
      }
    }
    std::mt19937 rng(seed);
    for (Contender* c : active) {  // one untimed pass: first-touch, tables, thread start-up
      c->restore();
      c->run();
    }
    for (int round = 0; round < rounds; ++round) {
      std::shuffle(active.begin(), active.end(), rng);
      for (Contender* c : active) {
        c->restore();
        FlushCaches();
        const auto start = std::chrono::steady_clock::now();
        c->run();
        const auto stop = std::chrono::steady_clock::now();
        c->seconds.push_back(std::chrono::duration<double>(stop - start).count());
      }
    }
    Report(rows, rounds);
  }

 private:
  void Report(const std::vector<Row>& rows, int rounds) {
    std::printf("%d interleaved rounds, caches flushed before every operation\n\n", rounds);
    std::printf("%-78s %6s  %-13s %-13s %7s  %s\n", "row (ratio: peer / ours, or 1 worker / 4)",
                "median", "quartiles", "min-max", "target", "");
    for (const Row& r : rows) {
      const Contender& ours = m_contenders.at(r.ours);
      const Contender& peer = m_contenders.at(r.peer);
      std::vector<double> ratios;
      for (size_t i = 0; i < ours.seconds.size(); ++i)
        ratios.push_back(peer.seconds[i] / ours.seconds[i]);
      const double median = Quantile(ratios, 0.5);
      char quartiles[32], range[32], target[16];
      std::snprintf(quartiles, sizeof quartiles, "%.2f-%.2f", Quantile(ratios, 0.25),
                    Quantile(ratios, 0.75));
      std::snprintf(range, sizeof range, "%.2f-%.2f", Quantile(ratios, 0), Quantile(ratios, 1));
      if (r.target > 0)
        std::snprintf(target, sizeof target, ">= %.2f", r.target);
      else
        std::snprintf(target, sizeof target, "-");
      std::printf("%-78s %6.2f  %-13s %-13s %7s  %s\n", r.label.c_str(), median, quartiles, range,
                  target, r.target <= 0 ? "" : median >= r.target ? "met" : "not met");
    }
    std::printf("\nmedian time per operation (ms)\n");
    std::vector<const Contender*> all;
    for (const auto& [name, c] : m_contenders)
      if (!c.seconds.empty()) all.push_back(&c);
    for (const Contender* c : all)
      std::printf("  %-52s %9.3f\n", c->name.c_str(), Quantile(c->seconds, 0.5) * 1e3);
  }

  std::map<std::string, Contender> m_contenders;
  std::vector<Row> m_rows;
};

// ---- the scenes --------------------------------------------------------------------------------

struct Arenas {
  tbb::task_arena one{1}, four{4};
};
Arenas& TheArenas() {
  static Arenas arenas;
  return arenas;
}
std::function<void()> In(tbb::task_arena& arena, std::function<void()> op) {
  return [&arena, op] { arena.execute(op); };
}
void Nothing() {}

struct Size {
  int sw, sh, dw, dh;
  std::string Name() const {
    return std::to_string(sw) + "x" + std::to_string(sh) + "->" + std::to_string(dw) + "x" +
           std::to_string(dh);
  }
};

// MMX_ColorMixBuf over a whole frame, random alphas on both layers, against pixman's OVER of the
// premultiplied copies.
void AddColorMix(Harness& h, int w, int ht) {
  auto top = std::make_shared<Picture>(w, ht, Fill::kRandom, 11);
  auto bottom = std::make_shared<Picture>(w, ht, Fill::kRandom, 12);
  auto work = std::make_shared<std::vector<DWORD>>(bottom->pixels.size());
  const std::string size = std::to_string(ht) + "p";
  h.Add("ColorMixBuf2/" + size,
        [=] { std::memcpy(work->data(), bottom->pixels.data(), bottom->bytes()); },
        [=] {
          for (int y = 0; y < ht; ++y) {
            const size_t at = static_cast<size_t>(y) * w;
            MMX_ColorMixBuf(work->data() + at, top->pixels.data() + at, w);
          }
        });
  auto src = std::shared_ptr<pixman_image_t>(PixmanImage(top->premultiplied, w, ht),
                                             pixman_image_unref);
  auto dst = std::shared_ptr<pixman_image_t>(PixmanImage(*work, w, ht), pixman_image_unref);
  h.Add("pixman OVER/" + size,
        [=] { std::memcpy(work->data(), bottom->premultiplied.data(), bottom->bytes()); },
        [=] {
          pixman_image_composite32(PIXMAN_OP_OVER, src.get(), nullptr, dst.get(), 0, 0, 0, 0, 0,
                                   0, w, ht);
        });
  h.AddRow({"MMX_ColorMixBuf two-row, random alphas on both layers, " + size + " / pixman OVER",
            "ColorMixBuf2/" + size, "pixman OVER/" + size, 1.0});
}

void AddStretch(Harness& h, const Size& s) {
  auto source = std::make_shared<Picture>(s.sw, s.sh, Fill::kLayer, 1);
  auto below = std::make_shared<Picture>(s.dw, s.dh, Fill::kOpaque, 2);
  auto frame = std::make_shared<Frame>(*below);
  auto sourceFrame = std::make_shared<Frame>(*source, 0);
  auto work = std::make_shared<std::vector<DWORD>>(below->pixels.size());
  auto premultipliedSource = std::make_shared<std::vector<DWORD>>(source->premultiplied);
  Arenas& a = TheArenas();
  for (DWORD mode : {BLT_COPY, BLT_MIX}) {
    const std::string name =
        std::string(mode == BLT_COPY ? "StretchBlt COPY/" : "StretchBlt MIX/") + s.Name();
    h.Add(name, [=] { frame->Restore(); },
          In(a.one, [=] {
            frame->buffer.StretchBlt(0, 0, s.dw, s.dh, sourceFrame->record(), 0, 0, -1, -1, mode,
                                     255, nullptr, FIELD_BOTH);
          }));
  }
  h.Add("libyuv ARGBScale bilinear/" + s.Name(), Nothing, [=] {
    libyuv::ARGBScale(reinterpret_cast<const uint8_t*>(source->pixels.data()), s.sw * 4, s.sw,
                      s.sh, reinterpret_cast<uint8_t*>(work->data()), s.dw * 4, s.dw, s.dh,
                      libyuv::kFilterBilinear);
  });
  auto from = std::shared_ptr<pixman_image_t>(PixmanImage(*premultipliedSource, s.sw, s.sh),
                                              pixman_image_unref);
  auto to = std::shared_ptr<pixman_image_t>(PixmanImage(*work, s.dw, s.dh), pixman_image_unref);
  pixman_transform_t scale;
  pixman_transform_init_scale(&scale, pixman_double_to_fixed(static_cast<double>(s.sw) / s.dw),
                              pixman_double_to_fixed(static_cast<double>(s.sh) / s.dh));
  pixman_image_set_transform(from.get(), &scale);
  pixman_image_set_filter(from.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
  h.Add("pixman bilinear OVER/" + s.Name(),
        [=] { std::memcpy(work->data(), below->premultiplied.data(), below->bytes()); },
        [=] {
          pixman_image_composite32(PIXMAN_OP_OVER, from.get(), nullptr, to.get(), 0, 0, 0, 0, 0,
                                   0, s.dw, s.dh);
        });
  h.AddRow({"StretchBlt BLT_COPY " + s.Name() + " / libyuv ARGBScale bilinear",
            "StretchBlt COPY/" + s.Name(), "libyuv ARGBScale bilinear/" + s.Name(), 1.0});
  h.AddRow({"StretchBlt BLT_MIX " + s.Name() + " / pixman bilinear OVER",
            "StretchBlt MIX/" + s.Name(), "pixman bilinear OVER/" + s.Name(), 2.0});
}

void AddColorBar(Harness& h) {
  static const Picture picture(3840, 2160, Fill::kOpaque, 5);
  auto frame = std::make_shared<Frame>(picture);
  h.Add("ColorBar/2160p", Nothing, [=] { frame->buffer.ColorBar(nullptr); });
  h.Add("ClearAll/2160p", Nothing,
        [=] { frame->buffer.ClearAll(0xFF102030u, nullptr, FIELD_BOTH); });
  h.AddRow({"ColorBar of a whole 2160p frame / ClearAll of the same frame", "ColorBar/2160p",
            "ClearAll/2160p", 0.9});
}

// Runs `op` in an arena of 1 and of 4 threads and adds the row "4 workers / 1".
void AddScaling(Harness& h, const std::string& name, const std::string& label, double target,
                std::function<void()> restore, std::function<void()> op) {
  Arenas& a = TheArenas();
  h.Add(name + "/1 worker", restore, In(a.one, op));
  h.Add(name + "/4 workers", restore, In(a.four, op));
  h.AddRow({label, name + "/4 workers", name + "/1 worker", target});
}

void AddTag(Harness& h) {
  static const Picture picture(1920, 1080, Fill::kOpaque, 6);
  static const Picture tag(400, 100, Fill::kLayer, 7);
  auto frame = std::make_shared<Frame>(picture);
  auto layer = std::make_shared<Frame>(tag, 0);
  AddScaling(h, "tag 400x100 BLT_MIX on 1080p",
             "one 400x100 BitBlt BLT_MIX tag onto a 1080p frame, 4 workers / 1", 0.95,
             [=] { frame->Restore(); },
             [=] {
               frame->buffer.BitBlt(1400, 900, layer->record(), 0, 0, -1, -1, BLT_MIX, 255,
                                    nullptr, FIELD_BOTH);
             });
}

// Blits of growing rectangles onto a 1080p frame, 4 workers against 1: where waking the workers
// starts to pay, which is where the blits stop running small rectangles on the caller's thread.
void AddBlitSweep(Harness& h) {
  static const Picture picture(1920, 1080, Fill::kOpaque, 13);
  static const Picture layer(1920, 1080, Fill::kLayer, 14);
  auto frame = std::make_shared<Frame>(picture);
  auto source = std::make_shared<Frame>(layer, 0);
  const int sizes[][2] = {{100, 50}, {200, 100}, {400, 100}, {400, 200},
                          {800, 200}, {800, 400}, {1920, 270}, {1920, 540}, {1920, 1080}};
  for (const auto& size : sizes) {
    const int w = size[0], ht = size[1];
    const std::string rect = std::to_string(w) + "x" + std::to_string(ht);
    AddScaling(h, "sweep BLT_MIX " + rect, "  sweep: " + rect + " BitBlt BLT_MIX, 4 / 1", 0,
               Nothing, [=] {
                 frame->buffer.BitBlt(0, 0, source->record(), 0, 0, w, ht, BLT_MIX, 255, nullptr,
                                      FIELD_BOTH);
               });
    AddScaling(h, "sweep faded copy " + rect,
               "  sweep: " + rect + " POINT BitBlt BLT_COPY fade 128, 4 / 1", 0, Nothing, [=] {
                 POINT at{0, 0};
                 const RECT r{0, 0, w, ht};
                 frame->buffer.BitBlt(&at, source->record(), &r, BLT_COPY, 128, nullptr,
                                      FIELD_BOTH);
               });
    AddScaling(h, "sweep copy " + rect, "  sweep: " + rect + " POINT BitBlt BLT_COPY, 4 / 1", 0,
               Nothing, [=] {
                 POINT at{0, 0};
                 const RECT r{0, 0, w, ht};
                 frame->buffer.BitBlt(&at, source->record(), &r, BLT_COPY, 255, nullptr,
                                      FIELD_BOTH);
               });
  }
}

// A whole on-air 2160p frame: the incoming picture copied in with the row-parallel
// BitBlt(POINT*), a full-width lower third laid over it, a logo stretched onto it and a faded
// corner tag. Each step is also shown alone, to see which of them stops the frame scaling.
void AddOnAirFrame(Harness& h) {
  static const Picture incoming(3840, 2160, Fill::kOpaque, 8);
  static const Picture lowerThird(3840, 540, Fill::kLayer, 9);
  static const Picture logo(300, 300, Fill::kLayer, 10);
  static const Picture tag(800, 200, Fill::kLayer, 11);
  static const Picture blank(3840, 2160, Fill::kOpaque, 12);
  auto frame = std::make_shared<Frame>(blank);
  auto in = std::make_shared<Frame>(incoming, 0);
  auto third = std::make_shared<Frame>(lowerThird, 0);
  auto logoFrame = std::make_shared<Frame>(logo, 0);
  auto tagFrame = std::make_shared<Frame>(tag, 0);
  auto copy = [=] {
    POINT origin{0, 0};
    frame->buffer.BitBlt(&origin, in->record(), nullptr, BLT_COPY, 255, nullptr, FIELD_BOTH);
  };
  auto third_ = [=] {
    frame->buffer.BitBlt(0, 1560, third->record(), 0, 0, -1, -1, BLT_MIX, 255, nullptr,
                         FIELD_BOTH);
  };
  auto stretch = [=] {
    frame->buffer.StretchBlt(3140, 100, 3740, 700, logoFrame->record(), 0, 0, -1, -1, BLT_MIX, 255,
                             nullptr, FIELD_BOTH);
  };
  auto corner = [=] {
    frame->buffer.BitBlt(120, 100, tagFrame->record(), 0, 0, -1, -1, BLT_MIX, 200, nullptr,
                         FIELD_BOTH);
  };
  AddScaling(h, "on-air 2160p frame",
             "a whole on-air 2160p frame (picture, lower third, logo, tag), 4 workers / 1", 2.2,
             Nothing, [=] {
               copy();
               third_();
               stretch();
               corner();
             });
  AddScaling(h, "on-air step: picture copy", "  step: picture copied in (POINT BitBlt), 4 / 1", 0,
             Nothing, copy);
  AddScaling(h, "on-air step: lower third", "  step: lower third 3840x540 BLT_MIX, 4 / 1", 0,
             Nothing, third_);
  AddScaling(h, "on-air step: logo", "  step: logo 300x300 stretched to 600x600 BLT_MIX, 4 / 1", 0,
             Nothing, stretch);
  AddScaling(h, "on-air step: tag", "  step: corner tag 800x200 BLT_MIX fade 200, 4 / 1", 0,
             Nothing, corner);
  // What the memory lets a copy of the picture gain from four threads, whoever writes it: four
  // chunks of its rows copied around the caches by the plainest loop, no blit around it.
  AddScaling(h, "memory ceiling: streaming copy of the picture",
             "  ceiling: the picture streamed over by a plain loop in 4 chunks, 4 / 1", 0, Nothing,
             [=] {
               const size_t words = incoming.pixels.size(), chunk = words / 4;
               tbb::parallel_for(
                   tbb::blocked_range<size_t>(0, 4, 1),
                   [&](const tbb::blocked_range<size_t>& chunks) {
                     for (size_t c = chunks.begin(); c < chunks.end(); ++c)
                       StreamingCopy(frame->buffer.m_pBits + c * chunk,
                                     in->buffer.m_pBits + c * chunk, chunk);
                   },
                   tbb::simple_partitioner());
             });
  // What waking the workers costs here: four chunks of 50 us of work each. Without the cost four
  // workers would take a quarter of one worker's time (a ratio of 4); the workers sleep between
  // the contenders, as they do between the frames of a running title.
  AddScaling(h, "wake-up: 4 chunks of 50 us",
             "  wake-up: 4 chunks of 50 us of work, 4 / 1 (4.00 if waking were free)", 0, Nothing,
             [] {
               tbb::parallel_for(
                   tbb::blocked_range<int>(0, 4, 1),
                   [](const tbb::blocked_range<int>&) {
                     const auto end =
                         std::chrono::steady_clock::now() + std::chrono::microseconds(50);
                     while (std::chrono::steady_clock::now() < end) {
                     }
                   },
                   tbb::simple_partitioner());
             });
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 31;
  std::string filter;
  unsigned seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
    else if (arg == "--filter" && i + 1 < argc)
      filter = argv[++i];
    else if (arg == "--seed" && i + 1 < argc)
      seed = static_cast<unsigned>(std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--filter TEXT] [--seed S]\n", argv[0]);
      return 2;
    }
  }
  InitColorMixTable();
  Harness h;
  AddColorMix(h, 1920, 1080);
  AddColorMix(h, 3840, 2160);
  AddStretch(h, {720, 576, 1920, 1080});
  AddStretch(h, {1920, 1080, 3840, 2160});
  AddColorBar(h);
  AddTag(h);
  AddOnAirFrame(h);
  AddBlitSweep(h);
  h.Run(rounds, filter, seed);
  ReleaseColorMixTable();
  return 0;
}
