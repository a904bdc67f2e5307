// The row scalers written straight from their per-pixel rules.
#include "kernels/KernelSet.h"
#include "kernels/PixelMath.h"

namespace kq_kernels {
namespace {

inline DWORD PixelAt(const DWORD* line, DWORD byteOffset) { return line[byteOffset / 4]; }

inline DWORD FadePixel(DWORD pixel, int fade) {
  return WithAlpha(pixel, FadeAlpha(AlphaOf(pixel), static_cast<DWORD>(fade)));
}

// Each byte: the upper pair and the lower pair interpolated by w, then the two by the lower weight.
DWORD BilinearPixel(const DWORD* upper, const DWORD* lower, DWORD entry, DWORD lowerWeight) {
  const DWORD offset = entry & 0xFFFFu;
  const DWORD w = (entry >> 16) & 0xFFu;
  const DWORD wv = lowerWeight & 0xFFu;
  // A neighbour of weight 0 is not read: it may lie outside a one-pixel source.
  const DWORD nextOffset = w ? offset + 4 : offset;
  const DWORD p0 = PixelAt(upper, offset), p1 = PixelAt(upper, nextOffset);
  const DWORD q0 = PixelAt(lower, offset), q1 = PixelAt(lower, nextOffset);
  DWORD result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const DWORD top = (((p0 >> shift) & 0xFFu) * (255 - w) + ((p1 >> shift) & 0xFFu) * w) >> 8;
    const DWORD bottom = (((q0 >> shift) & 0xFFu) * (255 - w) + ((q1 >> shift) & 0xFFu) * w) >> 8;
    DWORD out = ((top * (255 - wv)) >> 8) + ((bottom * wv) >> 8);
    if (out > 255) out = 255;
    result |= out << shift;
  }
  return result;
}

}  // namespace

void NearestScaleRef(DWORD* destination, const DWORD* line, const DWORD* table, int count) {
  for (int j = 0; j < count; ++j) destination[j] = PixelAt(line, table[j] & 0xFFFFu);
}

void NearestScaleFadeRef(DWORD* destination, const DWORD* line, const DWORD* table, int count,
                         int fade) {
  for (int j = 0; j < count; ++j)
    destination[j] = FadePixel(PixelAt(line, table[j] & 0xFFFFu), fade);
}

// A lower line of weight 0 is not read either: it may lie below a one-line source.
static const DWORD* LowerLine(const DWORD* upper, int pitch, DWORD lowerWeight) {
  return (lowerWeight & 0xFFu) ? upper + pitch : upper;
}

void BilinearScaleRef(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch,
                      int count, DWORD lowerWeight) {
  const DWORD* lower = LowerLine(upper, pitch, lowerWeight);
  for (int j = 0; j < count; ++j)
    destination[j] = BilinearPixel(upper, lower, table[j], lowerWeight);
}

void BilinearScaleFadeRef(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch,
                          int count, DWORD lowerWeight, int fade) {
  const DWORD* lower = LowerLine(upper, pitch, lowerWeight);
  for (int j = 0; j < count; ++j)
    destination[j] = FadePixel(BilinearPixel(upper, lower, table[j], lowerWeight), fade);
}

}  // namespace kq_kernels
