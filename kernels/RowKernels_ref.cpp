// The row kernels written straight from their per-pixel rules: the forms every vector kernel must
// match word for word. A pixel that a rule leaves unchanged is not written.
#include <KQCommon/kernels/KQKernels.h>

#include "kernels/KernelSet.h"
#include "kernels/PixelMath.h"

namespace kq_kernels {
namespace {

// top over bottom, as MMX_FastColorMix.
DWORD Over(const DWORD* table, DWORD bottom, DWORD top) {
  // Alpha is the top byte, so comparing the whole word tests it without a shift: at least
  // 0xFF000000 means alpha 255, at most 0x00FFFFFF means alpha 0.
  if (top >= 0xFF000000u) return top;
  if (top <= kColourMask) return bottom;
  if (bottom <= kColourMask) return top;
  // Reached only with a top alpha of 1 to 254 and a bottom alpha of 1 to 255. Bottom alpha 255
  // under top alpha 128 reads entry 255 * 256 + 128 = 65408.
  return TableMix(table, bottom, top, AlphaOf(top));
}

// faded top over bottom; a faded alpha never reaches 255 for fades up to 255.
DWORD FadedOver(const DWORD* table, DWORD bottom, DWORD top, DWORD fade) {
  const DWORD faded = FadeAlpha(AlphaOf(top), fade);
  if (faded == 0) return bottom;
  // Nothing shows from below, so the top keeps its colour and takes the faded alpha: alpha 255 at
  // fade 128 gives 32640 >> 8 = 127.
  if (bottom <= kColourMask) return WithAlpha(top, faded);
  return TableMix(table, bottom, top, faded);
}

}  // namespace

void MMX_FastMemset_Ref(DWORD* destination, DWORD value, int count) {
  for (int k = 0; k < count; ++k) destination[k] = value;
}

void MMX_FastMemcpy_Ref(DWORD* destination, const DWORD* source, int count) {
  for (int k = 0; k < count; ++k) destination[k] = source[k];
}

void StreamMemcpy_Ref(DWORD* destination, const DWORD* source, int count) {
  MMX_FastMemcpy_Ref(destination, source, count);
}

void StreamMemset_Ref(DWORD* destination, DWORD value, int count) {
  MMX_FastMemset_Ref(destination, value, count);
}

void MMX_FastMemcpyWithFade_Ref(DWORD* destination, const DWORD* source, int count, int fade) {
  // Only the low byte of the fade counts here, so a fade of 256 acts as 0 and clears every alpha,
  // while 255 turns alpha 255 into 254.
  const DWORD f = static_cast<DWORD>(fade) & 0xFFu;
  for (int k = 0; k < count; ++k)
    destination[k] = WithAlpha(source[k], (AlphaOf(source[k]) * f) >> 8);
}

// Every output pixel is stored, even where the bottom passes through, because the result goes to a
// row of its own.
void MMX_ColorMixBufNotAlign_Ref(const DWORD* bottom, const DWORD* top, DWORD* output, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k)
    StorePixel(output + k, Over(table, LoadPixel(bottom + k), LoadPixel(top + k)));
}

void MMX_FadeColorMixBufNotAlign_Ref(const DWORD* bottom, const DWORD* top, DWORD* output,
                                     DWORD fade, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k)
    StorePixel(output + k, FadedOver(table, LoadPixel(bottom + k), LoadPixel(top + k), fade));
}

void MMX_ColorMixBuf_Ref(DWORD* destination, const DWORD* source, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD s = source[k];
    // Over would return the destination value anyway; skipping here avoids the store.
    if (s <= kColourMask) continue;
    destination[k] = Over(table, destination[k], s);
  }
}

void MMX_ColorMixBufWithFade_Ref(DWORD* destination, const DWORD* source, int count, int fade) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD s = source[k];
    if (FadeAlpha(AlphaOf(s), static_cast<DWORD>(fade)) == 0) continue;
    destination[k] = FadedOver(table, destination[k], s, static_cast<DWORD>(fade));
  }
}

void MMX_ColorMixBuf_Not_Ref(DWORD* destination, const DWORD* source, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD d = destination[k];
    const DWORD s = source[k];
    if (d >= 0xFF000000u || s <= kColourMask) continue;
    // The destination lies on top in this kernel, so the source is passed as the bottom and the
    // destination's alpha picks the table column.
    destination[k] = d <= kColourMask ? s : TableMix(table, s, d, AlphaOf(d));
  }
}

void MMX_ColorMixBufWithFade_Not_Ref(DWORD* destination, const DWORD* source, int count, int fade) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD d = destination[k];
    const DWORD s = source[k];
    const DWORD faded = FadeAlpha(AlphaOf(s), static_cast<DWORD>(fade));
    if (faded == 0) continue;
    if (d <= kColourMask) {
      destination[k] = WithAlpha(s, faded);
    } else if (d < 0xFF000000u) {
      // TableMix would take the row from the unfaded alpha of s, so the index is formed here:
      // faded alpha 127 and destination alpha 64 read entry 32576.
      destination[k] = MixByEntry(s, d, table[faded * 256 + AlphaOf(d)]);
    }
  }
}

// No alpha is special-cased: transparent and opaque pixels also take their result from the table,
// and every destination pixel is written.
void MMX_ColorMixBuf4_Ref(DWORD* destination, const DWORD* source, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k)
    destination[k] = TableMix(table, destination[k], source[k], AlphaOf(source[k]));
}

void MMX_MixColorToBK_RowFirst_Ref(DWORD* row, DWORD colour, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD p = row[k];
    if (p >= 0xFF000000u) continue;
    row[k] = p <= kColourMask ? colour : TableMix(table, colour, p, AlphaOf(p));
  }
}

// Colour is expected to be opaque: a mixed pixel gets alpha 255 regardless, but a transparent one
// takes colour with whatever alpha it carries. With pixel alpha 128, channel 200 over colour
// channel 100 gives (100 * 128 + 200 * 128) >> 8 = 150.
void MMX_MixColorToSolidBK_Ref(DWORD* row, DWORD colour, int count) {
  for (int k = 0; k < count; ++k) {
    const DWORD p = row[k];
    if (p >= 0xFF000000u) continue;
    // Weight p of 256 for the pixel: an opaque colour needs no table.
    row[k] = p <= kColourMask ? colour : MixByEntry(colour, p, 0xFF000000u | AlphaOf(p));
  }
}

void MMX_MixColorToBK_ColourFirst_Ref(DWORD colour, DWORD* row, int count) {
  const DWORD* table = lpdwColorMixCalTable;
  // Here the colour lies over the row, so its alpha fixes the table column while each pixel's own
  // alpha selects the row.
  for (int k = 0; k < count; ++k) row[k] = TableMix(table, row[k], colour, AlphaOf(colour));
}

void MMX_ColorMixBufWriteBack_Ref(DWORD* background, const DWORD* source, DWORD* output,
                                  int count) {
  const DWORD* table = lpdwColorMixCalTable;
  for (int k = 0; k < count; ++k) {
    const DWORD s = source[k];
    // A transparent source still has to fill the output, but the background is only read.
    if (s <= kColourMask) {
      output[k] = background[k];
      continue;
    }
    const DWORD r = Over(table, background[k], s);
    output[k] = r;
    background[k] = r;
  }
}

// Fade comes before count here, the reverse of MMX_ColorMixBufWithFade_Ref; both are int, so
// swapped arguments would compile unnoticed.
void MMX_FadeColorMixBufWriteBack_Ref(DWORD* background, const DWORD* source, DWORD* output,
                                      int fade, int count) {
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

// This suffix selects the functions above for the set, so it has to be defined before the
// initialiser expands.
#define KQ_FORM _Ref
const KernelSet kReferenceKernels = {KQ_KERNELS(KQ_KERNEL_FORM)};

}  // namespace kq_kernels
