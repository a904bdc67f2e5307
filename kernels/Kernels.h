// Kernels of the library that are not exported: the 32-bit fill, the line-parity step of the
// field-preserving stretch and the two composite kernels that also write the background row.
#pragma once

#include <KQCommon/kernels/KQKernels.h>

// destination[k] = value for k < count, one 32-bit word at a time; count <= 0 writes nothing.
void dmemset(void* destination, int value, int count);

// Brings `line` to the parity of `row` without increasing it; line 0 stays 0 for an odd row.
void AdjustField(int row, DWORD& line);

// output[k] = MMX_FastColorMix(background[k], source[k]) and background[k] ends equal to it; the
// background is not written where the source is transparent. count <= 0 writes nothing.
void MMX_ColorMixBufWriteBack(DWORD* background, const DWORD* source, DWORD* output, int count);
// As above with the source alpha faded first; writes nothing for a fade above 255 taken as
// unsigned. The output equals MMX_FadeColorMixBuf(background, source, output, fade, count).
void MMX_FadeColorMixBufWriteBack(DWORD* background, const DWORD* source, DWORD* output, int fade,
                                  int count);
