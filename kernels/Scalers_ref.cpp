// The row scalers written straight from their per-pixel rules.
#include "kernels/KernelSet.h"
#include "kernels/PixelMath.h"

#include <algorithm>

namespace kq_kernels {
namespace {

inline DWORD PixelAt(const DWORD* line, DWORD byteOffset) { return line[byteOffset / 4]; }

inline DWORD FadePixel(DWORD pixel, int fade) {
  return WithAlpha(pixel, FadeAlpha(AlphaOf(pixel), static_cast<DWORD>(fade)));
}

// Each byte of the pixel at the entry's offset and its right neighbour, interpolated by w.
DWORD HorizontalPixel(const DWORD* line, DWORD entry) {
  const DWORD offset = entry & 0xFFFFu;
  const DWORD w = (entry >> 16) & 0xFFu;
  // A neighbour of weight 0 is not read: it may lie outside a one-pixel source.
  const DWORD p0 = PixelAt(line, offset), p1 = w ? PixelAt(line, offset + 4) : p0;
  DWORD result = 0;
  for (int shift = 0; shift < 32; shift += 8)
    result |= ((((p0 >> shift) & 0xFFu) * (255 - w) + ((p1 >> shift) & 0xFFu) * w) >> 8) << shift;
  return result;
}

// Each byte of two horizontally interpolated pixels, blended by the lower weight.
DWORD VerticalPixel(DWORD top, DWORD bottom, DWORD lowerWeight) {
  const DWORD wv = lowerWeight & 0xFFu;
  DWORD result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    DWORD out =
        ((((top >> shift) & 0xFFu) * (255 - wv)) >> 8) + ((((bottom >> shift) & 0xFFu) * wv) >> 8);
    if (out > 255) out = 255;
    result |= out << shift;
  }
  return result;
}

// Each byte: the upper pair and the lower pair interpolated by w, then the two by the lower weight.
DWORD BilinearPixel(const DWORD* upper, const DWORD* lower, DWORD entry, DWORD lowerWeight) {
  return VerticalPixel(HorizontalPixel(upper, entry), HorizontalPixel(lower, entry), lowerWeight);
}

}  // namespace

void LinerScalBuf_Ref(DWORD* destination, const DWORD* line, const DWORD* table, int count) {
  for (int j = 0; j < count; ++j) destination[j] = PixelAt(line, table[j] & 0xFFFFu);
}

void LinerScalBufWithFade_Ref(DWORD* destination, const DWORD* line, const DWORD* table, int count,
                              int fade) {
  for (int j = 0; j < count; ++j)
    destination[j] = FadePixel(PixelAt(line, table[j] & 0xFFFFu), fade);
}

// A lower line of weight 0 is not read either: it may lie below a one-line source.
static const DWORD* LowerLine(const DWORD* upper, int pitch, DWORD lowerWeight) {
  return (lowerWeight & 0xFFu) ? upper + pitch : upper;
}

void MMX_BiLinerScalBuf_Ref(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch,
                            int count, DWORD lowerWeight) {
  const DWORD* lower = LowerLine(upper, pitch, lowerWeight);
  for (int j = 0; j < count; ++j)
    destination[j] = BilinearPixel(upper, lower, table[j], lowerWeight);
}

void MMX_BiLinerScalBufWithFade_Ref(DWORD* destination, const DWORD* upper, const DWORD* table,
                                    int pitch, int count, DWORD lowerWeight, int fade) {
  const DWORD* lower = LowerLine(upper, pitch, lowerWeight);
  for (int j = 0; j < count; ++j)
    destination[j] = FadePixel(BilinearPixel(upper, lower, table[j], lowerWeight), fade);
}

void BiLinerScaleLine_Ref(DWORD* destination, const DWORD* line, const DWORD* table, int count) {
  for (int j = 0; j < count; ++j) destination[j] = HorizontalPixel(line, table[j]);
}

void BiLinerBlendLines_Ref(DWORD* destination, const DWORD* upper, const DWORD* lower, int count,
                           DWORD lowerWeight) {
  if (!(lowerWeight & 0xFFu)) lower = upper;
  for (int j = 0; j < count; ++j) destination[j] = VerticalPixel(upper[j], lower[j], lowerWeight);
}

void BiLinerBlendLinesWithFade_Ref(DWORD* destination, const DWORD* upper, const DWORD* lower,
                                   int count, DWORD lowerWeight, int fade) {
  if (!(lowerWeight & 0xFFu)) lower = upper;
  for (int j = 0; j < count; ++j)
    destination[j] = FadePixel(VerticalPixel(upper[j], lower[j], lowerWeight), fade);
}

// The two reference kernels in turn, a piece of the row at a time through a buffer of its own.
template <class BlendLines>
static void BlendLinesThenOver(DWORD* destination, const DWORD* upper, const DWORD* lower,
                               int count, DWORD lowerWeight, BlendLines blendLines) {
  if (!(lowerWeight & 0xFFu)) lower = upper;
  constexpr int kPiece = 64;
  DWORD blended[kPiece];
  for (int k = 0; k < count; k += kPiece) {
    const int n = std::min(kPiece, count - k);
    blendLines(blended, upper + k, lower + k, n);
    MMX_ColorMixBuf_Ref(destination + k, blended, n);
  }
}

void BiLinerBlendLinesOver_Ref(DWORD* destination, const DWORD* upper, const DWORD* lower,
                               int count, DWORD lowerWeight) {
  BlendLinesThenOver(destination, upper, lower, count, lowerWeight,
                     [&](DWORD* d, const DWORD* u, const DWORD* l, int n) {
                       BiLinerBlendLines_Ref(d, u, l, n, lowerWeight);
                     });
}

void BiLinerBlendLinesWithFadeOver_Ref(DWORD* destination, const DWORD* upper, const DWORD* lower,
                                       int count, DWORD lowerWeight, int fade) {
  BlendLinesThenOver(destination, upper, lower, count, lowerWeight,
                     [&](DWORD* d, const DWORD* u, const DWORD* l, int n) {
                       BiLinerBlendLinesWithFade_Ref(d, u, l, n, lowerWeight, fade);
                     });
}

}  // namespace kq_kernels
