// The row kernels written straight from their per-pixel rules: the forms every vector kernel must
// match word for word. A pixel that a rule leaves unchanged is not written.
#include <KQCommon/kernels/KQKernels.h>

#include "kernels/KernelSet.h"
#include "kernels/PixelMath.h"

namespace kq_kernels {
namespace {

void FastMemsetRef(DWORD* destination, DWORD value, int count) {
  for (int k = 0; k < count; ++k) destination[k] = value;
}

void FastMemcpyRef(DWORD* destination, const DWORD* source, int count) {
  for (int k = 0; k < count; ++k) destination[k] = source[k];
}

void FastMemcpyWithFadeRef(DWORD* destination, const DWORD* source, int count, int fade) {
  const DWORD f = static_cast<DWORD>(fade) & 0xFFu;
  for (int k = 0; k < count; ++k)
    destination[k] = WithAlpha(source[k], (AlphaOf(source[k]) * f) >> 8);
}

// top over bottom, as MMX_FastColorMix.
DWORD Over(const DWORD* table, DWORD bottom, DWORD top) {
  if (top >= 0xFF000000u) return top;
  if (top <= kColourMask) return bottom;
  if (bottom <= kColourMask) return top;
  return TableMix(table, bottom, top, AlphaOf(top));
}

// faded top over bottom; a faded alpha never reaches 255 for fades up to 255.
DWORD FadedOver(const DWORD* table, DWORD bottom, DWORD top, DWORD fade) {
  const DWORD faded = FadeAlpha(AlphaOf(top), fade);
  if (faded == 0) return bottom;
  if (bottom <= kColourMask) return WithAlpha(top, faded);
  return TableMix(table, bottom, top, faded);
}

void ColorMix3Ref(const DWORD* bottom, const DWORD* top, DWORD* output, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k)
    StorePixel(output + k, Over(table, LoadPixel(bottom + k), LoadPixel(top + k)));
}

void FadeColorMix3Ref(const DWORD* bottom, const DWORD* top, DWORD* output, DWORD fade, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k)
    StorePixel(output + k, FadedOver(table, LoadPixel(bottom + k), LoadPixel(top + k), fade));
}

void ColorMix2Ref(DWORD* destination, const DWORD* source, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD s = source[k];
    if (s <= kColourMask) continue;
    destination[k] = Over(table, destination[k], s);
  }
}

void ColorMix2FadeRef(DWORD* destination, const DWORD* source, int count, int fade) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD s = source[k];
    if (FadeAlpha(AlphaOf(s), static_cast<DWORD>(fade)) == 0) continue;
    destination[k] = FadedOver(table, destination[k], s, static_cast<DWORD>(fade));
  }
}

void ColorMix2BehindRef(DWORD* destination, const DWORD* source, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD d = destination[k];
    const DWORD s = source[k];
    if (d >= 0xFF000000u || s <= kColourMask) continue;
    destination[k] = d <= kColourMask ? s : TableMix(table, s, d, AlphaOf(d));
  }
}

void ColorMix2FadeBehindRef(DWORD* destination, const DWORD* source, int count, int fade) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD d = destination[k];
    const DWORD s = source[k];
    const DWORD faded = FadeAlpha(AlphaOf(s), static_cast<DWORD>(fade));
    if (faded == 0) continue;
    if (d <= kColourMask) {
      destination[k] = WithAlpha(s, faded);
    } else if (d < 0xFF000000u) {
      destination[k] = MixByEntry(s, d, table[faded * 256 + AlphaOf(d)]);
    }
  }
}

void ColorMix4Ref(DWORD* destination, const DWORD* source, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k)
    destination[k] = TableMix(table, destination[k], source[k], AlphaOf(source[k]));
}

void MixColorBehindRef(DWORD* row, DWORD colour, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD p = row[k];
    if (p >= 0xFF000000u) continue;
    row[k] = p <= kColourMask ? colour : TableMix(table, colour, p, AlphaOf(p));
  }
}

void MixSolidColorBehindRef(DWORD* row, DWORD colour, int count) {
  for (int k = 0; k < count; ++k) {
    const DWORD p = row[k];
    if (p >= 0xFF000000u) continue;
    // Weight p of 256 for the pixel: an opaque colour needs no table.
    row[k] = p <= kColourMask ? colour : MixByEntry(colour, p, 0xFF000000u | AlphaOf(p));
  }
}

void MixColorInFrontRef(DWORD colour, DWORD* row, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) row[k] = TableMix(table, row[k], colour, AlphaOf(colour));
}

void ColorMixWriteBackRef(DWORD* background, const DWORD* source, DWORD* output, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD s = source[k];
    if (s <= kColourMask) {
      output[k] = background[k];
      continue;
    }
    const DWORD r = Over(table, background[k], s);
    output[k] = r;
    background[k] = r;
  }
}

void FadeColorMixWriteBackRef(DWORD* background, const DWORD* source, DWORD* output, int fade,
                              int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD s = source[k];
    if (FadeAlpha(AlphaOf(s), static_cast<DWORD>(fade)) == 0) {
      output[k] = background[k];
      continue;
    }
    const DWORD r = FadedOver(table, background[k], s, static_cast<DWORD>(fade));
    output[k] = r;
    background[k] = r;
  }
}

}  // namespace

void NearestScaleRef(DWORD*, const DWORD*, const DWORD*, int);
void NearestScaleFadeRef(DWORD*, const DWORD*, const DWORD*, int, int);
void BilinearScaleRef(DWORD*, const DWORD*, const DWORD*, int, int, DWORD);
void BilinearScaleFadeRef(DWORD*, const DWORD*, const DWORD*, int, int, DWORD, int);
void HorizontalScaleRef(DWORD*, const DWORD*, const DWORD*, int);
void VerticalBlendRef(DWORD*, const DWORD*, const DWORD*, int, DWORD);
void VerticalBlendFadeRef(DWORD*, const DWORD*, const DWORD*, int, DWORD, int);

const KernelSet kReferenceKernels = {
    FastMemsetRef,          FastMemcpyRef,        FastMemcpyWithFadeRef,    ColorMix3Ref,
    FadeColorMix3Ref,       ColorMix2Ref,         ColorMix2FadeRef,         ColorMix2BehindRef,
    ColorMix2FadeBehindRef, ColorMix4Ref,         MixColorBehindRef,        MixSolidColorBehindRef,
    MixColorInFrontRef,     ColorMixWriteBackRef, FadeColorMixWriteBackRef, NearestScaleRef,
    NearestScaleFadeRef,    BilinearScaleRef,     BilinearScaleFadeRef,     HorizontalScaleRef,
    VerticalBlendRef,       VerticalBlendFadeRef,
};

}  // namespace kq_kernels
