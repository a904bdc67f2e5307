// The exported row kernels and scalers: each applies the rules that decide a whole call, then runs
// the member of the kernel set in use.
#include "kernels/ColorMixTable.h"
#include "kernels/KernelSet.h"
#include "kernels/Kernels.h"
#include "kernels/PixelMath.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

using kq_kernels::ActiveKernels;

namespace {

// The set in use for a kernel that reads the colour-mix table, which is built first if the host
// has not: one test a call, none a pixel.
const kq_kernels::KernelSet& MixingKernels() {
  kq_kernels::ColorMixTable();
  return ActiveKernels();
}

}  // namespace

void dmemcpy(DWORD* destination, const DWORD* source, int count) {
  for (int k = 0; k < count; ++k) destination[k] = source[k];
}

void dmemset(void* destination, int value, int count) {
  DWORD* words = static_cast<DWORD*>(destination);
  for (int k = 0; k < count; ++k) words[k] = static_cast<DWORD>(value);
}

void MMX_FastMemset(DWORD* destination, DWORD value, int count) {
  if (count > 0) ActiveKernels().MMX_FastMemset(destination, value, count);
}

void MMX_FastMemcpy(DWORD* destination, const DWORD* source, int count) {
  if (count > 0) ActiveKernels().MMX_FastMemcpy(destination, source, count);
}

void StreamMemcpy(DWORD* destination, const DWORD* source, int count) {
  if (count > 0) ActiveKernels().StreamMemcpy(destination, source, count);
}

void StreamMemset(DWORD* destination, DWORD value, int count) {
  if (count > 0) ActiveKernels().StreamMemset(destination, value, count);
}

void StreamFence() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

void MMX_FastMemcpyWithFade(DWORD* destination, const DWORD* source, int count, int fade) {
  if (count > 0) ActiveKernels().MMX_FastMemcpyWithFade(destination, source, count, fade);
}

void MMX_ColorMixBufNotAlign(DWORD* bottom, DWORD* top, DWORD* output, int count) {
  if (count > 0) MixingKernels().MMX_ColorMixBufNotAlign(bottom, top, output, count);
}

void MMX_ColorMixBuf(DWORD* bottom, DWORD* top, DWORD* output, int count) {
  if (count > 0) MixingKernels().MMX_ColorMixBufNotAlign(bottom, top, output, count);
}

void MMX_FadeColorMixBufNotAlign(DWORD* bottom, DWORD* top, DWORD* output, DWORD fade, int count) {
  if (count > 0) MixingKernels().MMX_FadeColorMixBufNotAlign(bottom, top, output, fade, count);
}

void MMX_FadeColorMixBuf(DWORD* bottom, DWORD* top, DWORD* output, DWORD fade, int count) {
  if (count > 0) MixingKernels().MMX_FadeColorMixBufNotAlign(bottom, top, output, fade, count);
}

void MMX_ColorMixBuf(DWORD* destination, const DWORD* source, int count) {
  if (count > 0) MixingKernels().MMX_ColorMixBuf(destination, source, count);
}

void MMX_ColorMixBufWithFade(DWORD* destination, const DWORD* source, int count, int fade) {
  if (count > 0) MixingKernels().MMX_ColorMixBufWithFade(destination, source, count, fade);
}

void MMX_ColorMixBuf_Not(DWORD* destination, const DWORD* source, int count) {
  if (count > 0) MixingKernels().MMX_ColorMixBuf_Not(destination, source, count);
}

void MMX_ColorMixBufWithFade_Not(DWORD* destination, const DWORD* source, int count, int fade) {
  if (count > 0) MixingKernels().MMX_ColorMixBufWithFade_Not(destination, source, count, fade);
}

void MMX_ColorMixBuf4(DWORD* destination, const DWORD* source, int count) {
  // Whole groups of four only; 1 to 3 pixels (or a negative count) write nothing.
  if (count >= 4) MixingKernels().MMX_ColorMixBuf4(destination, source, count & ~3);
}

void MMX_MixColorToBK(DWORD* row, DWORD colour, int count) {
  if (count > 0 && colour > kq_kernels::kColourMask)
    MixingKernels().MMX_MixColorToBK_RowFirst(row, colour, count);
}

void MMX_MixColorToSolidBK(DWORD* row, DWORD colour, int count) {
  if (count > 0) ActiveKernels().MMX_MixColorToSolidBK(row, colour, count);
}

void MMX_MixColorToBK(DWORD colour, DWORD* row, int count) {
  if (count > 0) MixingKernels().MMX_MixColorToBK_ColourFirst(colour, row, count);
}

void MMX_ColorMixBufWriteBack(DWORD* background, const DWORD* source, DWORD* output, int count) {
  if (count > 0) MixingKernels().MMX_ColorMixBufWriteBack(background, source, output, count);
}

void MMX_FadeColorMixBufWriteBack(DWORD* background, const DWORD* source, DWORD* output, int fade,
                                  int count) {
  if (count > 0 && static_cast<DWORD>(fade) <= 255)
    MixingKernels().MMX_FadeColorMixBufWriteBack(background, source, output, fade, count);
}

void LinerScalBuf(DWORD* destination, const DWORD* line, const DWORD* table, int count) {
  if (count > 0) ActiveKernels().LinerScalBuf(destination, line, table, count);
}

void LinerScalBufWithFade(DWORD* destination, const DWORD* line, const DWORD* table, int count,
                          int fade) {
  if (count > 0) ActiveKernels().LinerScalBufWithFade(destination, line, table, count, fade);
}

void MMX_BiLinerScalBuf(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch,
                        int count, DWORD lowerWeight) {
  if (count > 0)
    ActiveKernels().MMX_BiLinerScalBuf(destination, upper, table, pitch, count, lowerWeight);
}

void MMX_BiLinerScalBufWithFade(DWORD* destination, const DWORD* upper, const DWORD* table,
                                int pitch, int count, DWORD lowerWeight, int fade) {
  if (count > 0)
    ActiveKernels().MMX_BiLinerScalBufWithFade(destination, upper, table, pitch, count, lowerWeight,
                                               fade);
}

void BiLinerScaleLine(DWORD* destination, const DWORD* line, const DWORD* table, int count) {
  if (count > 0) ActiveKernels().BiLinerScaleLine(destination, line, table, count);
}

void BiLinerBlendLines(DWORD* destination, const DWORD* upper, const DWORD* lower, int count,
                       DWORD lowerWeight) {
  if (count > 0) ActiveKernels().BiLinerBlendLines(destination, upper, lower, count, lowerWeight);
}

void BiLinerBlendLinesWithFade(DWORD* destination, const DWORD* upper, const DWORD* lower,
                               int count, DWORD lowerWeight, int fade) {
  if (count > 0)
    ActiveKernels().BiLinerBlendLinesWithFade(destination, upper, lower, count, lowerWeight, fade);
}

void BiLinerBlendLinesOver(DWORD* destination, const DWORD* upper, const DWORD* lower, int count,
                           DWORD lowerWeight) {
  if (count > 0)
    MixingKernels().BiLinerBlendLinesOver(destination, upper, lower, count, lowerWeight);
}

void BiLinerBlendLinesWithFadeOver(DWORD* destination, const DWORD* upper, const DWORD* lower,
                                   int count, DWORD lowerWeight, int fade) {
  if (count > 0)
    MixingKernels().BiLinerBlendLinesWithFadeOver(destination, upper, lower, count, lowerWeight,
                                                  fade);
}
