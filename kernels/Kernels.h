// Kernels of the library that are not exported: the 32-bit fill, the line-parity step of the
// field-preserving stretch, the two composite kernels that also write the background row, the
// two passes of the bilinear scaler apart and its second pass laid over a destination row.
#pragma once

#include <KQCommon/kernels/KQKernels.h>

// destination[k] = value for k < count, one 32-bit word at a time; count <= 0 writes nothing.
void dmemset(void* destination, int value, int count);

// MMX_FastMemcpy for rows of a destination too large to stay in the caches: the words are
// stored around them where the processor can, so no line of the destination is read first. The
// stores are weakly ordered: a thread ends its run of rows with StreamFence() before the rows are
// handed to another thread.
void StreamMemcpy(DWORD* destination, const DWORD* source, int count);
// MMX_FastMemset in the same way.
void StreamMemset(DWORD* destination, DWORD value, int count);
void StreamFence();

// Brings `line` to the parity of `row` without increasing it; line 0 stays 0 for an odd row.
void AdjustField(int row, DWORD& line);

// output[k] = MMX_FastColorMix(background[k], source[k]) and background[k] ends equal to it; the
// background is not written where the source is transparent. count <= 0 writes nothing.
void MMX_ColorMixBufWriteBack(DWORD* background, const DWORD* source, DWORD* output, int count);
// As above with the source alpha faded first; writes nothing for a fade above 255 taken as
// unsigned. The output equals MMX_FadeColorMixBuf(background, source, output, fade, count).
void MMX_FadeColorMixBufWriteBack(DWORD* background, const DWORD* source, DWORD* output, int fade,
                                  int count);

// MMX_BiLinerScalBuf in its two passes, for a stretch that scales each source line once and
// reuses it for the destination rows that read it. BiLinerScaleLine: each byte of the line
// interpolated horizontally by the table, rounded down (the first pass). BiLinerBlendLines: each
// byte of two such lines, (upper x (255 - wv)) / 256 + (lower x wv) / 256 rounded down each, wv
// the lower weight's low byte; the lower line is not read for wv = 0. So
// BiLinerBlendLines(d, H(upper), H(upper + pitch), n, wv) equals
// MMX_BiLinerScalBuf(d, upper, table, pitch, n, wv); the fade form equals the fade scaler. count
// <= 0 writes nothing.
void BiLinerScaleLine(DWORD* destination, const DWORD* line, const DWORD* table, int count);
void BiLinerBlendLines(DWORD* destination, const DWORD* upper, const DWORD* lower, int count,
                       DWORD lowerWeight);
void BiLinerBlendLinesWithFade(DWORD* destination, const DWORD* upper, const DWORD* lower,
                               int count, DWORD lowerWeight, int fade);

// The second pass laid straight over the destination row: BiLinerBlendLinesOver(d, u, l, n, wv)
// leaves d as BiLinerBlendLines(t, u, l, n, wv) followed by MMX_ColorMixBuf(d, t, n) would, with
// no row t in between, and so does the fade form with BiLinerBlendLinesWithFade. A pixel that
// blends to transparent leaves its destination word unwritten. count <= 0 writes nothing.
void BiLinerBlendLinesOver(DWORD* destination, const DWORD* upper, const DWORD* lower, int count,
                           DWORD lowerWeight);
void BiLinerBlendLinesWithFadeOver(DWORD* destination, const DWORD* upper, const DWORD* lower,
                                   int count, DWORD lowerWeight, int fade);
