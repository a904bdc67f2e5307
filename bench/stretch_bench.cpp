// StretchBlt and StretchBltWithBk against pixman's bilinear scaling and libyuv's bilinear
// ARGBScale on the same frames, single-threaded and on 4 and all workers (tbb::global_control).
// The last argument of every benchmark is the worker count. Compare the figures as ratios of
// one run.
#include <KQCommon/KQCommon.h>

#include <benchmark/benchmark.h>
#include <libyuv/scale_argb.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <pixman.h>

#include <random>
#include <thread>
#include <vector>

namespace {

// The record borrows the storage of `pixels`, so a Frame has to outlive every buffer built on its
// record, and the vector must not be resized after construction.
struct Frame {
  int width, height;
  std::vector<DWORD> pixels;
  KQBuffer record;
  Frame(int w, int h, unsigned seed) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {
    std::mt19937 rng(seed);
    // A title layer: opaque, transparent and partly transparent areas.
    for (DWORD& p : pixels) {
      const DWORD r = rng();
      // The remainder picks the kind of pixel: 0x80000001 leaves 0 and loses its alpha, 0x80000002
      // leaves 1 and becomes 0xFF000002, and 0x80000000 leaves 2 and keeps its alpha of 128.
      p = (r % 3 == 0) ? (r & 0x00FFFFFFu) : (r % 3 == 1 ? (r | 0xFF000000u) : r);
    }
    record.m_nWidth = record.m_nPitch = w;
    record.m_nHeight = h;
    record.m_pBits = pixels.data();
  }
};

struct Size {
  int sw, sh, dw, dh;
};
// The benchmarks index this with range(0), so the order matters: 0 enlarges and 1 shrinks. A new
// entry runs only once the size lists of the Args functions below name its index.
constexpr Size kSizes[] = {{720, 576, 1920, 1080}, {1920, 1080, 720, 576}};

int Workers(const benchmark::State& state) {
  const int n = static_cast<int>(state.range(2));
  return n > 0 ? n : static_cast<int>(std::thread::hardware_concurrency());
}

// Counts destination pixels, 1920 * 1080 = 2073600 an iteration for size 0, so the rates of
// different contenders compare directly. Call it after the timing loop, when the iteration count
// is final.
void SetPixels(benchmark::State& state, const Size& s) {
  state.SetItemsProcessed(state.iterations() * s.dw * s.dh);
}

// range(0): size index, range(1): mode, range(2): workers (0: all cores).
void BM_StretchBlt(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  const DWORD mode = static_cast<DWORD>(state.range(1));
  // The limit holds only while this object lives, so it has to stay in scope until the loop ends.
  tbb::global_control workers(tbb::global_control::max_allowed_parallelism, Workers(state));
  Frame src(s.sw, s.sh, 1), dst(s.dw, s.dh, 2);
  CKQBuffer buffer(&dst.record);
  for (auto _ : state) {
    buffer.StretchBlt(0, 0, s.dw, s.dh, &src.record, 0, 0, -1, -1, mode, 255, nullptr, FIELD_BOTH);
    benchmark::ClobberMemory();
  }
  SetPixels(state, s);
}

void BM_StretchBltWithBk(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  const DWORD mode = static_cast<DWORD>(state.range(1));
  Frame src(s.sw, s.sh, 1), dst(s.dw, s.dh, 2), bk(s.dw, s.dh, 3);
  CKQBuffer buffer(&dst.record);
  for (auto _ : state) {
    buffer.StretchBltWithBk(0, 0, s.dw, s.dh, &src.record, &bk.record, 0, 0, -1, -1, mode, 255,
                            nullptr, FIELD_BOTH, 0);
    benchmark::ClobberMemory();
  }
  SetPixels(state, s);
}

// The blend stretch with a scratch row allocated and freed for every row instead of one per
// worker: the same kernels on the same tables, for the cost of the allocations alone.
void BM_StretchMixScratchPerRow(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  tbb::global_control workers(tbb::global_control::max_allowed_parallelism, Workers(state));
  Frame src(s.sw, s.sh, 1), dst(s.dw, s.dh, 2);
  std::vector<DWORD> tx(s.dw), ty(s.dh);
  // Both tables are built once, before the timing, so the loop pays only for the scratch rows and
  // the kernels.
  CreateBiLinerScaleTable(tx.data(), s.sw, s.dw, 1);
  CreateBiLinerScaleTable(ty.data(), s.sh, s.dh, 0);
  for (auto _ : state) {
    // The grain of 1 together with simple_partitioner cuts the range down to single rows, which is
    // what makes the body allocate once per row. Another partitioner could hand over several rows
    // at once and share one allocation among them. Each task writes only its own destination row,
    // so no locking is needed.
    tbb::parallel_for(
        tbb::blocked_range<unsigned>(0, s.dh, 1),
        [&](const tbb::blocked_range<unsigned>& rows) {
          DWORD* scratch = KQAllocArray<DWORD>(s.dw);
          for (unsigned y = rows.begin(); y < rows.end(); ++y) {
            // An entry holds the source row in its low 16 bits and the vertical argument of the
            // scaler in the high 16: 0x80000005 reads from row 5 and passes 0x8000.
            const DWORD* line = src.pixels.data() + static_cast<size_t>(ty[y] & 0xFFFF) * s.sw;
            MMX_BiLinerScalBuf(scratch, line, tx.data(), s.sw, s.dw, ty[y] >> 16);
            MMX_ColorMixBuf(dst.pixels.data() + static_cast<size_t>(y) * s.dw, scratch, s.dw);
          }
          KQFreeArray(scratch);
        },
        tbb::simple_partitioner());
    benchmark::ClobberMemory();
  }
  SetPixels(state, s);
}

// range(1): 1 for SRC, 2 for OVER.
void BM_PixmanBilinear(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  Frame src(s.sw, s.sh, 1), dst(s.dw, s.dh, 2);
  pixman_image_t* from = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, s.sw, s.sh, reinterpret_cast<uint32_t*>(src.pixels.data()), s.sw * 4);
  pixman_image_t* to = pixman_image_create_bits(
      PIXMAN_a8r8g8b8, s.dw, s.dh, reinterpret_cast<uint32_t*>(dst.pixels.data()), s.dw * 4);
  pixman_transform_t scale;
  // Pixman's transform maps destination coordinates back to the source, hence source over
  // destination: 720 / 1920 = 0.375 across for size 0.
  pixman_transform_init_scale(&scale, pixman_double_to_fixed(static_cast<double>(s.sw) / s.dw),
                              pixman_double_to_fixed(static_cast<double>(s.sh) / s.dh));
  pixman_image_set_transform(from, &scale);
  pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  const pixman_op_t op = state.range(1) == 1 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
  // The destination is not reset between iterations, so OVER composites onto the result of the
  // previous one.
  for (auto _ : state) {
    pixman_image_composite32(op, from, nullptr, to, 0, 0, 0, 0, 0, 0, s.dw, s.dh);
    benchmark::ClobberMemory();
  }
  // Drops only the image objects; the pixels belong to the Frames.
  pixman_image_unref(from);
  pixman_image_unref(to);
  SetPixels(state, s);
}

void BM_LibyuvARGBScaleBilinear(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  Frame src(s.sw, s.sh, 1), dst(s.dw, s.dh, 2);
  for (auto _ : state) {
    libyuv::ARGBScale(reinterpret_cast<const uint8_t*>(src.pixels.data()), s.sw * 4, s.sw, s.sh,
                      reinterpret_cast<uint8_t*>(dst.pixels.data()), s.dw * 4, s.dw, s.dh,
                      libyuv::kFilterBilinear);
    benchmark::ClobberMemory();
  }
  SetPixels(state, s);
}

void StretchArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"size", "mode", "workers"});
  for (int size : {0, 1})
    for (int mode : {1, 2})
      for (int workers : {1, 4, 0}) b->Args({size, mode, workers});
}

void SingleArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"size", "mode", "workers"});
  for (int size : {0, 1})
    for (int mode : {1, 2}) b->Args({size, mode, 1});
}

// The mode is fixed at 2 and not read by the benchmark, but it must keep its place because
// Workers() takes the third argument.
void ScratchArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"size", "mode", "workers"});
  for (int size : {0, 1})
    for (int workers : {1, 4, 0}) b->Args({size, 2, workers});
}

void CopyArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"size", "mode", "workers"});
  for (int size : {0, 1}) b->Args({size, 1, 1});
}

// The constructor runs during static initialisation, so the table is set up before main starts any
// benchmark.
struct Setup {
  Setup() { InitColorMixTable(); }
} setup;

}  // namespace

// Wall-clock time is needed here, since the CPU time of the calling thread would miss the work
// done by the other workers.
BENCHMARK(BM_StretchBlt)->Apply(StretchArgs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchMixScratchPerRow)
    ->Apply(ScratchArgs)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchBltWithBk)->Apply(SingleArgs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanBilinear)->Apply(SingleArgs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibyuvARGBScaleBilinear)
    ->Apply(CopyArgs)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
