// Display output of a 1920 x 1080 frame onto a memory device, against a plain copy of the same
// bytes (the least any unscaled output costs).
#include <KQCommon/KQCommon.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr LONG kWidth = 1920, kHeight = 1080;

class Device {
 public:
  Device(LONG width, LONG height) {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    previous_ = SelectObject(dc_, bitmap_);
    bits_ = static_cast<DWORD*>(bits);
  }
  ~Device() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  DWORD* bits() const { return bits_; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
  DWORD* bits_;
};

CKQBuffer& Frame() {
  static CKQBuffer frame(kWidth, kHeight);
  return frame;
}

void FrameBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void BM_CopyFrameBytes(benchmark::State& state) {
  Device device(kWidth, kHeight);
  for (auto _ : state) {
    std::memcpy(device.bits(), Frame().m_pBits, size_t(kWidth) * kHeight * 4);
    benchmark::ClobberMemory();
  }
  FrameBytes(state);
}

void BM_BitBltToDC(benchmark::State& state) {
  Device device(kWidth, kHeight);
  for (auto _ : state) benchmark::DoNotOptimize(Frame().BitBltToDC(device.dc(), nullptr, nullptr));
  FrameBytes(state);
}

// Scaled output to a device of the given size: halved for a preview, doubled, and 1:1 through
// the stretch path with a destination one pixel wider.
void BM_StretchBltToDC(benchmark::State& state) {
  const LONG width = static_cast<LONG>(state.range(0)), height = static_cast<LONG>(state.range(1));
  Device device(width, height);
  for (auto _ : state)
    benchmark::DoNotOptimize(Frame().StretchBltToDC(device.dc(), nullptr, nullptr, SRCCOPY));
  FrameBytes(state);
}

}  // namespace

BENCHMARK(BM_CopyFrameBytes);
BENCHMARK(BM_BitBltToDC);
BENCHMARK(BM_StretchBltToDC)->Args({960, 540})->Args({1921, 1080})->Args({3840, 2160});
BENCHMARK_MAIN();
