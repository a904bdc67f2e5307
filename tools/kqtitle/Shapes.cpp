#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int kSamples = 4;  // 4 x 4 samples a pixel

// Renders `inside` over the rectangle with coverage-scaled alpha and blends it over `target`.
void PaintShape(CKQBuffer& target, const RECT& bounds, DWORD colour,
                const std::function<bool(double, double)>& inside) {
  const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  if (w <= 0 || h <= 0) return;
  CKQBuffer shape(w, h);
  const DWORD alpha = colour >> 24, rgb = colour & 0x00FFFFFF;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          hits += inside(bounds.left + x + (sx + 0.5) / kSamples, bounds.top + y + (sy + 0.5) / kSamples);
      const DWORD a = (alpha * static_cast<DWORD>(hits) + kSamples * kSamples / 2) / (kSamples * kSamples);
      shape.m_pBits[y * w + x] = a ? (a << 24) | rgb : 0;
    }
  }
  target.BitBlt(bounds.left, bounds.top, &shape, 0, 0, -1, -1, BLT_MIX, 255, nullptr, FIELD_BOTH);
}

}  // namespace

void FillRoundRect(CKQBuffer& target, const RECT& rect, int radius, DWORD colour) {
  const double r = radius;
  PaintShape(target, rect, colour, [&](double x, double y) {
    const double cx = std::clamp(x, rect.left + r, rect.right - r);
    const double cy = std::clamp(y, rect.top + r, rect.bottom - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  });
}

void FillCircle(CKQBuffer& target, int centreX, int centreY, int radius, DWORD colour) {
  const RECT bounds{centreX - radius - 1, centreY - radius - 1, centreX + radius + 1, centreY + radius + 1};
  PaintShape(target, bounds, colour, [&](double x, double y) {
    return (x - centreX) * (x - centreX) + (y - centreY) * (y - centreY) <= double(radius) * radius;
  });
}
