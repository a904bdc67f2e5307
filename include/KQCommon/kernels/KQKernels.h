/**
 * @file
 * Pixel kernels: the colour-mix table and the blend of one pixel over another, the row kernels
 * that every fill, copy and blend runs on, and the scale tables and row scalers of the stretches.
 *
 * Pixels are 0xAARRGGBB words, not premultiplied. Every kernel has a plain C++ form and vector
 * forms that write the same words; the best form the processor offers is chosen once, and
 * KQSetKernelFeatures narrows the choice (tests and benchmarks run every form in one process).
 *
 * Every kernel runs on the calling thread, takes no lock and keeps no state beyond the
 * colour-mix table; calls on disjoint rows may run at once on any threads. No kernel checks its
 * pointers: each row must hold `count` pixels.
 */
#pragma once

#include <KQCommon/platform/WinTypes.h>

// ---- Colour-mix table ---------------------------------------------------------------------------
/// The colour-mix table: 65,536 entries, index bottom alpha * 256 + top alpha; each entry is
/// A * 0x01000100 + W * 0x00010001 with A the combined alpha of "top over bottom" and W (0..255)
/// the weight of the top colour. Null until it is built; every blending kernel except
/// MMX_MixColorToSolidBK reads it. Read it, never write or free it yourself.
KQ_API extern DWORD* lpdwColorMixCalTable;

/// Builds the colour-mix table; does nothing while it exists. Call it once at start-up, before
/// the first blend, so that no blend pays for it; a blend that finds no table builds it itself,
/// once, whatever the number of threads blending at that moment.
/// @throws CMemoryException when the table cannot be allocated; the pointer stays null.
KQ_API void InitColorMixTable();
/// Frees the table and sets the pointer to null; does nothing while it is absent. Call it at
/// shut-down only, when no blend runs on any thread.
KQ_API void ReleaseColorMixTable();

/// `top` laid over `bottom`: an opaque top or a transparent bottom gives the top, a transparent
/// top the bottom, anything else the table mix of the two (colour by the table's weight, alpha
/// the combined alpha).
KQ_API DWORD MMX_FastColorMix(DWORD bottom, DWORD top);

// ---- Row kernels --------------------------------------------------------------------------------
// Two-row kernels write their first row; three-row kernels write `output`, which may be the bottom
// or the top row itself and may lie at any byte address. Every count <= 0 writes nothing, and
// MMX_ColorMixBuf4 leaves the last count % 4 pixels untouched. Fades are 0..255; a faded alpha is
// (alpha * fade) >> 8, low 8 bits.

/// Copies `count` pixels (nothing for count <= 0); the rows must not overlap.
KQ_API void dmemcpy(DWORD* destination, const DWORD* source, int count);
/// Stores `value` into `count` pixels (nothing for count <= 0).
KQ_API void MMX_FastMemset(DWORD* destination, DWORD value, int count);
/// Copies `count` pixels with the vector forms (nothing for count <= 0); the rows must not
/// overlap.
KQ_API void MMX_FastMemcpy(DWORD* destination, const DWORD* source, int count);
/// Copies the colour bytes and writes the source alpha scaled by the low 8 bits of `fade`:
/// (alpha * (fade & 0xFF)) >> 8, so fade 256 gives alpha 0.
KQ_API void MMX_FastMemcpyWithFade(DWORD* destination, const DWORD* source, int count, int fade);

/// output[k] = top[k] over bottom[k]; `output` may be either input row and lie at any address.
KQ_API void MMX_ColorMixBufNotAlign(DWORD* bottom, DWORD* top, DWORD* output, int count);
/// output[k] = top[k] over bottom[k]; the same words as MMX_ColorMixBufNotAlign.
KQ_API void MMX_ColorMixBuf(DWORD* bottom, DWORD* top, DWORD* output, int count);
/// output[k] = top[k], its alpha faded by `fade` (0..255), over bottom[k].
KQ_API void MMX_FadeColorMixBufNotAlign(DWORD* bottom, DWORD* top, DWORD* output, DWORD fade,
                                        int count);
/// output[k] = faded top[k] over bottom[k]; the same words as MMX_FadeColorMixBufNotAlign.
KQ_API void MMX_FadeColorMixBuf(DWORD* bottom, DWORD* top, DWORD* output, DWORD fade, int count);

/// destination[k] = source[k] over destination[k]; a transparent source pixel is not written,
/// an opaque one is copied.
KQ_API void MMX_ColorMixBuf(DWORD* destination, const DWORD* source, int count);
/// destination[k] = source[k], its alpha faded by `fade` (0..255), over destination[k].
KQ_API void MMX_ColorMixBufWithFade(DWORD* destination, const DWORD* source, int count, int fade);
/// destination[k] = destination[k] over source[k]: the source goes behind, opaque destination
/// pixels stay.
KQ_API void MMX_ColorMixBuf_Not(DWORD* destination, const DWORD* source, int count);
/// destination[k] = destination[k] over the faded source[k] (fade 0..255).
KQ_API void MMX_ColorMixBufWithFade_Not(DWORD* destination, const DWORD* source, int count,
                                        int fade);
/// destination[k] = source[k] over destination[k] by the table alone (no shortcuts), four at a
/// time: the last count % 4 pixels are left untouched.
KQ_API void MMX_ColorMixBuf4(DWORD* destination, const DWORD* source, int count);

/// row[k] over `colour`: the colour goes behind; a colour of alpha 0 leaves the row as it is.
KQ_API void MMX_MixColorToBK(DWORD* row, DWORD colour, int count);
/// row[k] over an opaque `colour`, without the table; transparent pixels receive `colour` as
/// passed. For an opaque colour only.
KQ_API void MMX_MixColorToSolidBK(DWORD* row, DWORD colour, int count);
/// `colour` over row[k] by the table alone: the colour goes in front.
KQ_API void MMX_MixColorToBK(DWORD colour, DWORD* row, int count);

// ---- Scale tables and row scalers ---------------------------------------------------------------
// A scale-table entry holds the source position in bits 0-15 (an index, or index * 4 when built for
// byte offsets) and the weight of the next source pixel, 0..254, in bits 16-23.

/// Fills destinationCount entries of `table` for scaling sourceCount pixels (or lines) to
/// destinationCount; writes nothing for destinationCount <= 0.
/// @param table room for destinationCount entries.
/// @param sourceCount,destinationCount the extents scaled from and to.
/// @param byteOffsets non-zero: positions as byte offsets (index * 4), for the horizontal table;
///        0: line indexes, for the vertical one. Positions must fit in 16 bits (a source of at
///        most 16384 pixels across, 65536 lines down).
KQ_API void CreateBiLinerScaleTable(DWORD* table, int sourceCount, int destinationCount,
                                    int byteOffsets);
/// Nearest scaling: destination[j] = the pixel at byte offset table[j] & 0xFFFF of `line`.
KQ_API void LinerScalBuf(DWORD* destination, const DWORD* line, const DWORD* table, int count);
/// As LinerScalBuf, the alpha then scaled: ((alpha * fade) >> 8) & 0xFF (fade 256 keeps it).
KQ_API void LinerScalBufWithFade(DWORD* destination, const DWORD* line, const DWORD* table,
                                 int count, int fade);
/// Bilinear row from `upper` and the line `pitch` pixels below it; `lowerWeight` (0..255, its
/// low 8 bits used) is the weight of the lower line. A pixel or line of weight 0 is not read, so
/// a source one pixel wide or one line high needs nothing beyond itself. count < 1 writes nothing.
///
/// The weights of each pass add up to 255 and each pass divides by 256, so every byte loses a
/// little: four opaque white pixels give 0xFCFCFCFC or, for some lower weights (0 and 128 among
/// them), 0xFDFDFDFD; never 0xFFFFFFFF.
KQ_API void MMX_BiLinerScalBuf(DWORD* destination, const DWORD* upper, const DWORD* table,
                               int pitch, int count, DWORD lowerWeight);
/// As MMX_BiLinerScalBuf, the alpha of each result then scaled: ((alpha * fade) >> 8) & 0xFF.
KQ_API void MMX_BiLinerScalBufWithFade(DWORD* destination, const DWORD* upper, const DWORD* table,
                                       int pitch, int count, DWORD lowerWeight, int fade);

/// Nearest-index table of destinationCount entries (entry i: the source index i * sourceCount /
/// destinationCount, truncated), from the library's allocator; free it with MTFreeStretchTable.
/// @return the table; null when either count is 0 or less, or when the table's byte size needs
///         more than 32 bits.
/// @throws CMemoryException on any other allocation failure.
KQ_API LONG* MTGetStretchTable(LONG sourceCount, LONG destinationCount);
/// Frees a table from MTGetStretchTable; null does nothing.
KQ_API void MTFreeStretchTable(LONG* table);

// ---- Kernel forms in use ------------------------------------------------------------------------
/// Kernel feature: the SSE2 forms (x86-64, where SSE2 is always present). The features are
/// x86-64: SSE2, AVX2 and AVX-512; 64-bit ARM: NEON (always present there).
#define KQ_KERNEL_SSE2 0x1u
/// Kernel feature: the AVX2 forms (x86-64 processors that have AVX2).
#define KQ_KERNEL_AVX2 0x2u
/// Kernel feature: the NEON forms (64-bit ARM, where NEON is always present).
#define KQ_KERNEL_NEON 0x4u
/// Kernel feature, x86-64 with AVX2: the kernels that leave transparent pixels unwritten store
/// the others with the processor's masked store, which processors have where that store is fast
/// (Intel; AMD from family 1Ah, whose earlier cores run it as a long microcode sequence).
/// Without it those kernels store the pixels one by one. The words written are the same.
#define KQ_KERNEL_MASKED_STORE 0x8u
/// Kernel feature, x86-64 with AVX2 and AVX-512 (F, BW, DQ): the kernels that lay a row over
/// the destination work sixteen pixels a step; the others stay the AVX2 forms.
#define KQ_KERNEL_AVX512 0x10u

/// Restricts the kernels to the vector features in `mask` (0: the plain C++ forms everywhere)
/// that the processor also has, and returns the features in use before the call. Safe at any
/// time from any thread: a kernel call runs wholly in the form in use when it started, and
/// every form writes the same words. For tests and benchmarks; a host has no need of it.
KQ_API DWORD KQSetKernelFeatures(DWORD mask);
/// The features in use (KQ_KERNEL_* bits): the processor's, narrowed by the last
/// KQSetKernelFeatures.
KQ_API DWORD KQGetKernelFeatures();
