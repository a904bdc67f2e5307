// The compositing targets in one table. Every contender runs once per round, in a freshly shuffled
// order, with its destination restored and the caches flushed before it; the figure of a row is
// the median over the rounds of the per-round ratio (peer's time / ours, or 1 worker's time / 4
// workers'), with the quartiles and the extremes of those ratios as its spread. The machine is
// shared and its speed drifts within seconds: a ratio taken inside one round compares the two
// contenders under the same load.
//
//   targets_bench [--rounds N] [--filter TEXT|TEXT...] [--seed S] [--tsv FILE] [--features MASK]
//   targets_bench --verdict OLD.tsv NEW.tsv
//
// The filter keeps the rows whose label contains one of its parts; --features narrows the kernel
// forms as KQSetKernelFeatures does (0x3: SSE2 and AVX2, no masked store, no AVX-512). --tsv also appends each row's
// median ratio and its own contender's median time to FILE, one line per row; --verdict reads two
// such files written by runs of two builds taken in turns (bench/compare.sh) and prints, per row,
// how much faster the new build's contender ran over the runs, its spread, whether that is
// faster, the same or slower beyond the spread, and new / old of the row's ratio.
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
#include <tuple>
#include <vector>

namespace {

// ---- pictures ----------------------------------------------------------------------------------

constexpr DWORD kColour = 0x00FFFFFFu;

DWORD Premultiply(DWORD p) {
  const DWORD a = p >> 24;
  DWORD r = a << 24;
  for (int s = 0; s < 24; s += 8) r |= ((((p >> s) & 0xFF) * a + 127) / 255) << s;
  return r;
}

enum class Fill { kRandom, kOpaque, kLayer, kTitle };

// Lines of text along the lower part of a transparent frame until 3 % of it is opaque: each glyph
// stroke an opaque bar ringed by partly transparent pixels (its anti-aliased edge), sized with the
// frame's height, so that the layer is as coherent as a real one and its vectors mostly uniform.
void DrawTitle(std::vector<DWORD>& pixels, int w, int h, std::mt19937& rng) {
  const int scale = std::max(1, h / 1080);
  auto uniform = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
  const size_t opaqueWanted = pixels.size() * 3 / 100;
  size_t opaque = 0;
  for (int line = 0, x = 0;; ) {
    const int baseline = h * 62 / 100 + line * 48 * scale;
    const int sw = uniform(3, 8) * scale, sh = uniform(16, 32) * scale;
    if (x + sw + 2 * scale >= w * 95 / 100) {
      x = 0;
      if (++line * 48 * scale + h * 62 / 100 + 40 * scale >= h) break;
      continue;
    }
    if (x == 0) x = w * 5 / 100;
    const DWORD colour = rng() & kColour;
    for (int y = baseline - sh - scale; y < baseline + scale; ++y)
      for (int c = x - scale; c < x + sw + scale; ++c) {
        const bool inside = y >= baseline - sh && y < baseline && c >= x && c < x + sw;
        DWORD& p = pixels[static_cast<size_t>(y) * w + c];
        if (inside) {
          opaque += p >> 24 != 0xFF;
          p = colour | 0xFF000000u;
        } else if (p >> 24 == 0) {
          p = colour | (static_cast<DWORD>(uniform(1, 254)) << 24);
        }
      }
    x += sw + uniform(2, 5) * scale + (rng() % 6 == 0 ? 12 * scale : 0);  // letters, words
    if (opaque >= opaqueWanted) break;
  }
}

// kRandom: every alpha; kOpaque: a picture; kLayer: a third transparent, a third opaque, a third
// partly transparent, as a title layer's edges and shadows are; kTitle: lines of text
// (DrawTitle), the rest of the layer transparent.
struct Picture {
  int width, height;
  std::vector<DWORD> pixels, premultiplied;
  Picture(int w, int h, Fill fill, unsigned seed)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h) {
    std::mt19937 rng(seed);
    if (fill == Fill::kTitle) {
      DrawTitle(pixels, w, h, rng);
    } else {
      for (DWORD& p : pixels) {
        const DWORD r = rng();
        if (fill == Fill::kRandom)
          p = r;
        else if (fill == Fill::kOpaque)
          p = r | 0xFF000000u;
        else
          p = r % 3 == 0 ? (r & kColour) : r % 3 == 1 ? (r | 0xFF000000u) : r;
      }
    }
    premultiplied.reserve(pixels.size());
    for (DWORD p : pixels) premultiplied.push_back(Premultiply(p));
  }
  size_t bytes() const { return pixels.size() * sizeof(DWORD); }
  // The share of its pixels with alpha 0, with alpha 255 and between, in per cent.
  std::string Shares() const {
    size_t clear = 0, solid = 0;
    for (DWORD p : pixels) {
      clear += p >> 24 == 0;
      solid += p >> 24 == 0xFF;
    }
    const double all = static_cast<double>(pixels.size()) / 100;
    char text[96];
    std::snprintf(text, sizeof text, "%.1f %% clear, %.1f %% opaque, %.1f %% soft",
                  clear / all, solid / all, (pixels.size() - clear - solid) / all);
    return text;
  }
};

// One picture for every use of the same size, fill and seed: the largest take 66 MB each.
std::shared_ptr<const Picture> SharedPicture(int w, int h, Fill fill, unsigned seed) {
  static std::map<std::tuple<int, int, Fill, unsigned>, std::shared_ptr<const Picture>> made;
  auto& p = made[{w, h, fill, seed}];
  if (!p) p = std::make_shared<const Picture>(w, h, fill, seed);
  return p;
}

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

  void Run(int rounds, const std::string& filter, unsigned seed, const std::string& tsv) {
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
    Report(rows, rounds, tsv);
  }

 private:
  void Report(const std::vector<Row>& rows, int rounds, const std::string& tsv) {
    FILE* const medians = tsv.empty() ? nullptr : std::fopen(tsv.c_str(), "a");
    if (!tsv.empty() && !medians) std::perror(tsv.c_str());
    std::printf("%d interleaved rounds, caches flushed before every operation\n\n", rounds);
    int width = 0;
    for (const Row& r : rows) width = std::max(width, static_cast<int>(r.label.size()));
    std::printf("%-*s %6s  %-13s %-13s %7s  %s\n", width,
                "row (ratio: peer / ours, or 1 worker / 4)", "median", "quartiles", "min-max",
                "target", "");
    for (const Row& r : rows) {
      const Contender& ours = m_contenders.at(r.ours);
      const Contender& peer = m_contenders.at(r.peer);
      std::vector<double> ratios;
      for (size_t i = 0; i < ours.seconds.size(); ++i)
        ratios.push_back(peer.seconds[i] / ours.seconds[i]);
      const double median = Quantile(ratios, 0.5);
      if (medians)
        std::fprintf(medians, "%s\t%.6f\t%.9f\n", r.label.c_str(), median,
                     Quantile(ours.seconds, 0.5));
      char quartiles[32], range[32], target[16];
      std::snprintf(quartiles, sizeof quartiles, "%.2f-%.2f", Quantile(ratios, 0.25),
                    Quantile(ratios, 0.75));
      std::snprintf(range, sizeof range, "%.2f-%.2f", Quantile(ratios, 0), Quantile(ratios, 1));
      if (r.target > 0)
        std::snprintf(target, sizeof target, ">= %.2f", r.target);
      else
        std::snprintf(target, sizeof target, "-");
      std::printf("%-*s %6.2f  %-13s %-13s %7s  %s\n", width, r.label.c_str(), median, quartiles,
                  range,
                  target, r.target <= 0 ? "" : median >= r.target ? "met" : "not met");
    }
    if (medians) std::fclose(medians);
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

// What the memory allows an operation on the same bytes: each pass a plain loop over a source
// and a destination. Of equal sizes, the two are streamed together, the destination read as well
// where readTo says (read 2, write 1); otherwise the source is read through, then the destination
// written (read back and written where readTo says, else streamed around the caches).
struct Pass {
  const DWORD* from;
  size_t fromWords;
  DWORD* to;
  size_t toWords;
  bool readTo;
};
void Stream(const std::vector<Pass>& passes) {
  for (const Pass& p : passes) {
    if (p.fromWords == p.toWords) {
      if (p.readTo)
        for (size_t i = 0; i < p.toWords; ++i) p.to[i] ^= p.from[i];
      else
        StreamingCopy(p.to, p.from, p.toWords);
      continue;
    }
    DWORD sum = 0;
    for (size_t i = 0; i < p.fromWords; ++i) sum += p.from[i];
    if (p.readTo) {
      for (size_t i = 0; i < p.toWords; ++i) p.to[i] += sum;
    } else {
      std::vector<DWORD> line(4096, sum);
      for (size_t i = 0; i < p.toWords; i += line.size())
        StreamingCopy(p.to + i, line.data(), std::min(line.size(), p.toWords - i));
    }
  }
}

// The ceiling's own buffers of the same sizes as an operation's, so that no contender finds its
// data in a state another one left.
struct CeilingBuffers {
  std::vector<DWORD> from, to;
  CeilingBuffers(size_t fromWords, size_t toWords) : from(fromWords, 1), to(toWords, 2) {}
  Pass Of(bool readTo) { return {from.data(), from.size(), to.data(), to.size(), readTo}; }
};

// Rows that show how near the memory's speed the operation `ours` (and, where named, its peer)
// runs: the ceiling's time / theirs.
void AddCeilingRows(Harness& h, const std::string& ceiling, const std::string& ours,
                    const std::string& peer = "") {
  h.AddRow({"  ceiling: " + ceiling + " / " + ours, ours, ceiling, 0});
  if (!peer.empty()) h.AddRow({"  ceiling: " + ceiling + " / " + peer, peer, ceiling, 0});
}

// MMX_ColorMixBuf two-row over a whole frame, `top` laid over `bottom`, against pixman's OVER of
// the premultiplied copies, and both against the memory's read-2-write-1 stream of the frame.
void AddTwoLayers(Harness& h, const std::string& scene, const std::string& name, Fill topFill,
                  unsigned topSeed, Fill bottomFill, unsigned bottomSeed, int w, int ht,
                  double target) {
  auto top = SharedPicture(w, ht, topFill, topSeed);
  auto bottom = SharedPicture(w, ht, bottomFill, bottomSeed);
  auto work = std::make_shared<std::vector<DWORD>>(bottom->pixels.size());
  const std::string size = std::to_string(ht) + "p";
  const std::string ours = "ColorMixBuf2 " + name + "/" + size;
  const std::string peer = "pixman OVER " + name + "/" + size;
  h.Add(ours, [=] { std::memcpy(work->data(), bottom->pixels.data(), bottom->bytes()); },
        [=] {
          for (int y = 0; y < ht; ++y) {
            const size_t at = static_cast<size_t>(y) * w;
            MMX_ColorMixBuf(work->data() + at, top->pixels.data() + at, w);
          }
        });
  auto src = std::shared_ptr<pixman_image_t>(
      PixmanImage(const_cast<std::vector<DWORD>&>(top->premultiplied), w, ht), pixman_image_unref);
  auto dst = std::shared_ptr<pixman_image_t>(PixmanImage(*work, w, ht), pixman_image_unref);
  h.Add(peer, [=] { std::memcpy(work->data(), bottom->premultiplied.data(), bottom->bytes()); },
        [=] {
          pixman_image_composite32(PIXMAN_OP_OVER, src.get(), nullptr, dst.get(), 0, 0, 0, 0, 0,
                                   0, w, ht);
        });
  const std::string ceiling = "read-2-write-1 stream/" + size;
  auto buffers = std::make_shared<CeilingBuffers>(top->pixels.size(), top->pixels.size());
  h.Add(ceiling, Nothing, [=] { Stream({buffers->Of(true)}); });
  h.AddRow({"MMX_ColorMixBuf two-row, " + scene + ", " + size + " / pixman OVER", ours, peer,
            target});
  AddCeilingRows(h, ceiling, ours, peer);
}

void AddTwoLayerScenes(Harness& h, int w, int ht) {
  const std::string title = SharedPicture(w, ht, Fill::kTitle, 15)->Shares();
  AddTwoLayers(h, "title layer (" + title + ") over a picture", "title", Fill::kTitle, 15,
               Fill::kOpaque, 16, w, ht, 1.25);
  AddTwoLayers(h, "soft layer (random alphas) over a picture", "soft", Fill::kRandom, 11,
               Fill::kOpaque, 16, w, ht, 1.4);
  AddTwoLayers(h, "random alphas on both layers", "both soft", Fill::kRandom, 11, Fill::kRandom,
               12, w, ht, 0.85);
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
  // The source read once, the frame written (COPY) or read and written (MIX).
  auto buffers = std::make_shared<CeilingBuffers>(source->pixels.size(), below->pixels.size());
  h.Add("stream read-1-write-1/" + s.Name(), Nothing, [=] { Stream({buffers->Of(false)}); });
  h.Add("stream read-2-write-1/" + s.Name(), Nothing, [=] { Stream({buffers->Of(true)}); });
  AddCeilingRows(h, "stream read-1-write-1/" + s.Name(), "StretchBlt COPY/" + s.Name(),
                 "libyuv ARGBScale bilinear/" + s.Name());
  AddCeilingRows(h, "stream read-2-write-1/" + s.Name(), "StretchBlt MIX/" + s.Name(),
                 "pixman bilinear OVER/" + s.Name());
}

void AddColorBar(Harness& h) {
  static const Picture picture(3840, 2160, Fill::kOpaque, 5);
  auto frame = std::make_shared<Frame>(picture);
  h.Add("ColorBar/2160p", Nothing, [=] { frame->buffer.ColorBar(nullptr); });
  h.Add("ClearAll/2160p", Nothing,
        [=] { frame->buffer.ClearAll(0xFF102030u, nullptr, FIELD_BOTH); });
  h.AddRow({"ColorBar of a whole 2160p frame / ClearAll of the same frame", "ColorBar/2160p",
            "ClearAll/2160p", 0.9});
  auto buffers = std::make_shared<CeilingBuffers>(1, picture.pixels.size());
  h.Add("stream write-1/2160p", Nothing, [=] { Stream({buffers->Of(false)}); });
  AddCeilingRows(h, "stream write-1/2160p", "ColorBar/2160p", "ClearAll/2160p");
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

// A whole on-air frame, 1080p (scale 1) or 2160p (scale 2): the incoming picture copied in with
// the row-parallel BitBlt(POINT*), a full-width lower third laid over it, a logo stretched to
// twice its size onto it and a faded corner tag.
struct OnAirFrame {
  int scale, width, height;
  std::shared_ptr<const Picture> incoming, lowerThird, logo, tag, blank;
  std::shared_ptr<Frame> frame, in, third, logoFrame, tagFrame;
  int ThirdY() const { return 780 * scale; }
  int LogoX() const { return 1570 * scale; }
  int LogoY() const { return 50 * scale; }
  int TagX() const { return 60 * scale; }
  int TagY() const { return 50 * scale; }
  static constexpr int kTagFade = 200;

  explicit OnAirFrame(int s)
      : scale(s), width(1920 * s), height(1080 * s),
        incoming(SharedPicture(width, height, Fill::kOpaque, 8)),
        lowerThird(SharedPicture(width, 270 * s, Fill::kLayer, 9)),
        logo(SharedPicture(150 * s, 150 * s, Fill::kLayer, 10)),
        tag(SharedPicture(400 * s, 100 * s, Fill::kLayer, 11)),
        blank(SharedPicture(width, height, Fill::kOpaque, 12)),
        frame(std::make_shared<Frame>(*blank)), in(std::make_shared<Frame>(*incoming, 0)),
        third(std::make_shared<Frame>(*lowerThird, 0)), logoFrame(std::make_shared<Frame>(*logo, 0)),
        tagFrame(std::make_shared<Frame>(*tag, 0)) {}
  void Copy() {
    POINT origin{0, 0};
    frame->buffer.BitBlt(&origin, in->record(), nullptr, BLT_COPY, 255, nullptr, FIELD_BOTH);
  }
  void Third() {
    frame->buffer.BitBlt(0, ThirdY(), third->record(), 0, 0, -1, -1, BLT_MIX, 255, nullptr,
                         FIELD_BOTH);
  }
  void Logo() {
    frame->buffer.StretchBlt(LogoX(), LogoY(), LogoX() + 2 * logo->width,
                             LogoY() + 2 * logo->height, logoFrame->record(), 0, 0, -1, -1,
                             BLT_MIX, 255, nullptr, FIELD_BOTH);
  }
  void Tag() {
    frame->buffer.BitBlt(TagX(), TagY(), tagFrame->record(), 0, 0, -1, -1, BLT_MIX, kTagFade,
                         nullptr, FIELD_BOTH);
  }
  void All() {
    Copy();
    Third();
    Logo();
    Tag();
  }
};

// The whole frame on one worker against the same frame composed by pixman from the premultiplied
// layers (the tag faded by a solid mask), and both against the memory's stream of its bytes.
void AddOnAirVersusPixman(Harness& h, int scale) {
  auto f = std::make_shared<OnAirFrame>(scale);
  const std::string size = std::to_string(f->height) + "p";
  const std::string ours = "on-air frame/" + size + " 1 worker";
  const std::string peer = "on-air frame/" + size + " pixman";
  h.Add(ours, Nothing, In(TheArenas().one, [f] { f->All(); }));

  struct Images {
    std::vector<DWORD> frame, third, logo, tag;
    std::shared_ptr<pixman_image_t> frameImage, inImage, thirdImage, logoImage, tagImage, fade;
  };
  auto im = std::make_shared<Images>();
  im->frame = f->blank->premultiplied;
  im->third = f->lowerThird->premultiplied;
  im->logo = f->logo->premultiplied;
  im->tag = f->tag->premultiplied;
  auto image = [](std::vector<DWORD>& pixels, const Picture& p) {
    return std::shared_ptr<pixman_image_t>(PixmanImage(pixels, p.width, p.height),
                                           pixman_image_unref);
  };
  im->frameImage = image(im->frame, *f->blank);
  im->inImage = image(const_cast<std::vector<DWORD>&>(f->incoming->premultiplied), *f->incoming);
  im->thirdImage = image(im->third, *f->lowerThird);
  im->logoImage = image(im->logo, *f->logo);
  im->tagImage = image(im->tag, *f->tag);
  pixman_transform_t half;
  pixman_transform_init_scale(&half, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(im->logoImage.get(), &half);
  pixman_image_set_filter(im->logoImage.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
  const pixman_color_t fade{0, 0, 0, static_cast<uint16_t>(OnAirFrame::kTagFade * 257)};
  im->fade = std::shared_ptr<pixman_image_t>(pixman_image_create_solid_fill(&fade),
                                             pixman_image_unref);
  h.Add(peer, Nothing, [f, im] {
    pixman_image_t* const d = im->frameImage.get();
    pixman_image_composite32(PIXMAN_OP_SRC, im->inImage.get(), nullptr, d, 0, 0, 0, 0, 0, 0,
                             f->width, f->height);
    pixman_image_composite32(PIXMAN_OP_OVER, im->thirdImage.get(), nullptr, d, 0, 0, 0, 0, 0,
                             f->ThirdY(), f->lowerThird->width, f->lowerThird->height);
    pixman_image_composite32(PIXMAN_OP_OVER, im->logoImage.get(), nullptr, d, 0, 0, 0, 0,
                             f->LogoX(), f->LogoY(), 2 * f->logo->width, 2 * f->logo->height);
    pixman_image_composite32(PIXMAN_OP_OVER, im->tagImage.get(), im->fade.get(), d, 0, 0, 0, 0,
                             f->TagX(), f->TagY(), f->tag->width, f->tag->height);
  });
  h.AddRow({"a whole on-air " + size + " frame (picture, lower third, logo, tag), 1 worker / "
            "the same frame in pixman", ours, peer, 0});

  // The picture streamed in, the lower third and the tag read 2 write 1, the logo read and its
  // stretched square read and written.
  auto copy = std::make_shared<CeilingBuffers>(f->incoming->pixels.size(),
                                               f->incoming->pixels.size());
  auto third = std::make_shared<CeilingBuffers>(f->lowerThird->pixels.size(),
                                                f->lowerThird->pixels.size());
  auto logo = std::make_shared<CeilingBuffers>(f->logo->pixels.size(), 4 * f->logo->pixels.size());
  auto tag = std::make_shared<CeilingBuffers>(f->tag->pixels.size(), f->tag->pixels.size());
  const std::string ceiling = "on-air frame/" + size + " stream";
  h.Add(ceiling, Nothing, [=] {
    Stream({copy->Of(false), third->Of(true), logo->Of(true), tag->Of(true)});
  });
  AddCeilingRows(h, ceiling, ours, peer);
}

// The 2160p frame on 4 workers against 1, and each of its steps alone, to see which of them stops
// the frame scaling.
void AddOnAirFrame(Harness& h) {
  auto f = std::make_shared<OnAirFrame>(2);
  auto copy = [f] { f->Copy(); };
  auto third_ = [f] { f->Third(); };
  auto stretch = [f] { f->Logo(); };
  auto corner = [f] { f->Tag(); };
  AddScaling(h, "on-air 2160p frame",
             "a whole on-air 2160p frame (picture, lower third, logo, tag), 4 workers / 1", 2.2,
             Nothing, [f] { f->All(); });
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
             [f] {
               const size_t words = f->incoming->pixels.size(), chunk = words / 4;
               tbb::parallel_for(
                   tbb::blocked_range<size_t>(0, 4, 1),
                   [&](const tbb::blocked_range<size_t>& chunks) {
                     for (size_t c = chunks.begin(); c < chunks.end(); ++c)
                       StreamingCopy(f->frame->buffer.m_pBits + c * chunk,
                                     f->in->buffer.m_pBits + c * chunk, chunk);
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

// A row's figures from each run of one build: its median ratio and its own contender's median
// time.
struct RunFigures {
  std::vector<double> ratios, seconds;
};

// Each row's figures from a file of --tsv lines, in the order the runs wrote them.
std::vector<std::pair<std::string, RunFigures>> ReadRuns(const char* path) {
  std::vector<std::pair<std::string, RunFigures>> rows;
  FILE* const in = std::fopen(path, "r");
  if (!in) {
    std::perror(path);
    return rows;
  }
  char line[512];
  while (std::fgets(line, sizeof line, in)) {
    char* const first = std::strchr(line, '\t');
    char* const second = first ? std::strchr(first + 1, '\t') : nullptr;
    if (!second) continue;
    *first = 0;
    const std::string label = line;
    auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == label; });
    if (at == rows.end()) at = rows.insert(rows.end(), {label, {}});
    at->second.ratios.push_back(std::atof(first + 1));
    at->second.seconds.push_back(std::atof(second + 1));
  }
  std::fclose(in);
  return rows;
}

// Run by run (the two builds ran in turns, so the k-th run of each saw the same load): the speed
// of each row's own contender, old time / new time, which decides the verdict (faster or slower
// only where its quartiles lie wholly beyond 1), and new / old of the row's ratio. The two differ
// where the peer is the row's own contender on fewer workers: a faster kernel on one worker
// lowers the ratio of 4 workers to 1 without making anything slower.
int Verdict(const char* oldPath, const char* newPath) {
  const auto olds = ReadRuns(oldPath), news = ReadRuns(newPath);
  int width = 0;
  for (const auto& row : news) width = std::max(width, static_cast<int>(row.first.size()));
  std::printf("%-*s %6s  %-11s %-11s %-7s %s\n", width, "row (speed: old time / new time)",
              "median", "quartiles", "min-max", "verdict", "ratio new / old");
  int slower = 0;
  for (const auto& [label, now] : news) {
    auto old = std::find_if(olds.begin(), olds.end(), [&](const auto& r) { return r.first == label; });
    if (old == olds.end()) continue;
    std::vector<double> speeds, ratios;
    for (size_t i = 0; i < now.seconds.size() && i < old->second.seconds.size(); ++i) {
      speeds.push_back(old->second.seconds[i] / now.seconds[i]);
      ratios.push_back(now.ratios[i] / old->second.ratios[i]);
    }
    if (speeds.empty()) continue;
    const double q1 = Quantile(speeds, 0.25), q3 = Quantile(speeds, 0.75);
    const char* verdict = q1 > 1 ? "faster" : q3 < 1 ? "SLOWER" : "same";
    slower += q3 < 1;
    char quartiles[32], range[32];
    std::snprintf(quartiles, sizeof quartiles, "%.3f-%.3f", q1, q3);
    std::snprintf(range, sizeof range, "%.3f-%.3f", Quantile(speeds, 0), Quantile(speeds, 1));
    std::printf("%-*s %6.3f  %-11s %-11s %-7s %.3f\n", width, label.c_str(), Quantile(speeds, 0.5),
                quartiles, range, verdict, Quantile(ratios, 0.5));
  }
  std::printf("\n%d row(s) slower beyond the spread\n", slower);
  return slower ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 31;
  std::string filter, tsv;
  unsigned seed = 1;
  if (argc == 4 && std::string(argv[1]) == "--verdict") return Verdict(argv[2], argv[3]);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
    else if (arg == "--filter" && i + 1 < argc)
      filter = argv[++i];
    else if (arg == "--seed" && i + 1 < argc)
      seed = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (arg == "--tsv" && i + 1 < argc)
      tsv = argv[++i];
    else if (arg == "--features" && i + 1 < argc)
      KQSetKernelFeatures(static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 0)));
    else {
      std::fprintf(stderr,
                   "usage: %s [--rounds N] [--filter TEXT] [--seed S] [--tsv FILE] "
                   "[--features MASK]\n"
                   "       %s --verdict OLD.tsv NEW.tsv\n",
                   argv[0], argv[0]);
      return 2;
    }
  }
  InitColorMixTable();
  Harness h;
  AddTwoLayerScenes(h, 1920, 1080);
  AddTwoLayerScenes(h, 3840, 2160);
  AddStretch(h, {720, 576, 1920, 1080});
  AddStretch(h, {1920, 1080, 3840, 2160});
  AddColorBar(h);
  AddTag(h);
  AddOnAirFrame(h);
  AddOnAirVersusPixman(h, 1);
  AddOnAirVersusPixman(h, 2);
  AddBlitSweep(h);
  h.Run(rounds, filter, seed, tsv);
  ReleaseColorMixTable();
  return 0;
}
