// The row kernels' worked examples and shortcut rules, under every kernel form the processor has.
#include <KQCommon/kernels/KQKernels.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "KernelForms.h"

namespace {

using RowKernels = KernelFormTest;
KQ_INSTANTIATE_KERNEL_FORMS(RowKernels);

// Fills words that must survive a call. No source pixel or fill colour here has this value, so a
// stray write is seen.
constexpr DWORD kGuard = 0xDEADBEEF;

// Counts are signed, and a kernel that took -1 as unsigned would run far past these rows. The
// guard's alpha, 0xDE, is neither 0 nor 255, so kernels that composite behind the destination
// would also change it if they ran.
TEST_P(RowKernels, CountZeroOrNegativeWritesNothing) {
  for (int count : {0, -1, -100}) {
    DWORD d[4] = {kGuard, kGuard, kGuard, kGuard};
    DWORD s[4] = {0xFF112233, 0x80112233, 0xFF445566, 0x40445566};
    DWORD o[4] = {kGuard, kGuard, kGuard, kGuard};
    MMX_FastMemset(d, 0, count);
    MMX_FastMemcpy(d, s, count);
    MMX_FastMemcpyWithFade(d, s, count, 128);
    dmemcpy(d, s, count);
    MMX_ColorMixBufNotAlign(d, s, o, count);
    MMX_ColorMixBuf(d, s, o, count);
    MMX_FadeColorMixBufNotAlign(d, s, o, 100, count);
    MMX_FadeColorMixBuf(d, s, o, 100, count);
    MMX_ColorMixBuf(d, s, count);
    MMX_ColorMixBufWithFade(d, s, count, 100);
    MMX_ColorMixBuf_Not(d, s, count);
    MMX_ColorMixBufWithFade_Not(d, s, count, 100);
    MMX_ColorMixBuf4(d, s, count);
    MMX_MixColorToBK(d, 0x80FFFFFFu, count);
    MMX_MixColorToSolidBK(d, 0xFF000000u, count);
    // The argument order picks the kernel: with the colour first it is laid in front of the row,
    // while with the row first, as above, it goes behind.
    MMX_MixColorToBK(0x80FFFFFFu, d, count);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(d[k], kGuard) << "count " << count;
      EXPECT_EQ(o[k], kGuard) << "count " << count;
    }
  }
}

// A remainder of one to three pixels is dropped, not blended singly: count 5 changes pixels 0 to 3
// and leaves pixel 4. The rows hold eight words so that a count wrongly rounded up to the next
// group stays in bounds and is caught.
TEST_P(RowKernels, ColorMixBuf4BlendsWholeGroupsOnly) {
  for (int count : {1, 2, 3, 5}) {
    std::vector<DWORD> d(8, 0xFF000000), s(8, 0xFFFFFFFF);
    MMX_ColorMixBuf4(d.data(), s.data(), count);
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(d[k], k < (count / 4) * 4 ? 0xFFFEFEFEu : 0xFF000000u) << count << " " << k;
  }
}

// The table gives an opaque source weight 255, and the mix divides by 256, so white over black
// comes to 255 * 255 >> 8 = 254. Kernels that take an opaque source directly avoid that loss; the
// four-pixel and colour-first kernels do not.
TEST_P(RowKernels, OpaqueWhiteOverBlack) {
  DWORD d = 0xFF000000, s = 0xFFFFFFFF;
  MMX_ColorMixBuf(&d, &s, 1);
  EXPECT_EQ(d, 0xFFFFFFFFu);  // shortcut: the source exactly
  DWORD d4[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  DWORD s4[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  MMX_ColorMixBuf4(d4, s4, 4);
  for (DWORD v : d4) EXPECT_EQ(v, 0xFFFEFEFEu);  // table mix only
  DWORD row = 0xFF000000;
  MMX_MixColorToBK(0xFFFFFFFFu, &row, 1);
  EXPECT_EQ(row, 0xFFFEFEFEu);
}

// One pixel per rule of each in-place kernel: {destination, source, expected destination}.
struct PixelCase {
  DWORD destination, source, expected;
};

TEST_P(RowKernels, TwoRowRules) {
  // The table mix, traced: alphas 128 and 128 give alpha 192 and weight 170. Red is 255 + (-255 *
  // 170 >> 8) = 255 - 170 = 85, and blue is 255 * 170 >> 8 = 169, hence 0xC05500A9.
  const PixelCase over[] = {
      {0x80FF0000, 0xFF123456, 0xFF123456},  // opaque source
      {0x80ABCDEF, 0x00FFFFFF, 0x80ABCDEF},  // transparent source: unchanged
      {0x00ABCDEF, 0x7F010203, 0x7F010203},  // transparent destination
      {0x80FF0000, 0x800000FF, 0xC05500A9},  // table mix
  };
  for (const PixelCase& c : over) {
    DWORD d = c.destination;
    MMX_ColorMixBuf(&d, &c.source, 1);
    EXPECT_EQ(d, c.expected) << std::hex << c.destination << " " << c.source;
  }
  // Here the destination is the top layer and the source the bottom one. The last case swaps the
  // two pixels of the table mix above and so must give the same word.
  const PixelCase behind[] = {
      {0xFF204060, 0x80FFFFFF, 0xFF204060},  // opaque destination: unchanged
      {0x80204060, 0x00FFFFFF, 0x80204060},  // transparent source: unchanged
      {0x00204060, 0x80FFFFFF, 0x80FFFFFF},  // transparent destination: the source
      {0x800000FF, 0x80FF0000, 0xC05500A9},  // destination over source by the table
  };
  for (const PixelCase& c : behind) {
    DWORD d = c.destination;
    MMX_ColorMixBuf_Not(&d, &c.source, 1);
    EXPECT_EQ(d, c.expected) << std::hex << c.destination << " " << c.source;
  }
}

TEST_P(RowKernels, FadeRules) {
  // The faded alpha t' is alpha * fade >> 8: 255 * 128 >> 8 = 127, and 1 * 128 >> 8 = 0. In the
  // first case weight 127 over black turns 0x33 into 51 * 127 >> 8 = 25, which is 0x19.
  const PixelCase fade128[] = {
      {0xFF000000, 0xFF336699, 0xFF19324B},  // t' = 127, entry (255, 127)
      {0x00000000, 0xFF336699, 0x7F336699},  // transparent destination: colour with alpha t'
      {0x80ABCDEF, 0x01FFFFFF, 0x80ABCDEF},  // t' = 0: unchanged
  };
  for (const PixelCase& c : fade128) {
    DWORD d = c.destination;
    MMX_ColorMixBufWithFade(&d, &c.source, 1, 128);
    EXPECT_EQ(d, c.expected) << std::hex << c.destination << " " << c.source;
    DWORD bottom = c.destination, top = c.source, out = 0;
    // The three-row kernel takes the fade before the count, the two-row one the count before the
    // fade. Both are ints, so a swap would compile.
    MMX_FadeColorMixBuf(&bottom, &top, &out, 128, 1);
    EXPECT_EQ(out, c.expected);
  }
  // Fade 1 makes every alpha 0: nothing changes.
  DWORD d[3] = {0x80FF0000, 0x00000000, 0xFF123456};
  const DWORD s[3] = {0xFFFFFFFF, 0xFF000000, 0x80808080};
  MMX_ColorMixBufWithFade(d, s, 3, 1);
  EXPECT_EQ(d[0], 0x80FF0000u);
  EXPECT_EQ(d[1], 0u);
  EXPECT_EQ(d[2], 0xFF123456u);

  // Behind the destination: the faded source is the bottom.
  const PixelCase behind[] = {
      {0x00204060, 0xFF336699, 0x7F336699},  // transparent destination: faded source
      {0xFF204060, 0xFF336699, 0xFF204060},  // opaque destination: unchanged
      {0x80204060, 0x01336699, 0x80204060},  // t' = 0: unchanged
      {0x800000FF, 0xFFFF0000, 0xBF5400AA},  // entry (127, 128): A = 191, W = 171
  };
  // In the last case the source fades to alpha 127 and becomes the bottom. Red is 255 + (-255 *
  // 171 >> 8) = 84 and blue 255 * 171 >> 8 = 170, giving 0xBF5400AA.
  for (const PixelCase& c : behind) {
    DWORD dd = c.destination;
    MMX_ColorMixBufWithFade_Not(&dd, &c.source, 1, 128);
    EXPECT_EQ(dd, c.expected) << std::hex << c.destination << " " << c.source;
  }
}

// Only the alpha is scaled and nothing is blended. The second pixel fades to alpha 0 yet keeps its
// colour, so it must not be cleared to zero.
TEST_P(RowKernels, CopyWithFade) {
  const DWORD s[2] = {0xFF336699, 0x01ABCDEF};
  DWORD d[2] = {};
  MMX_FastMemcpyWithFade(d, s, 2, 128);
  EXPECT_EQ(d[0], 0x7F336699u);
  EXPECT_EQ(d[1], 0x00ABCDEFu);
  MMX_FastMemcpyWithFade(d, s, 1, 256 + 128);  // the low 8 bits of the fade
  EXPECT_EQ(d[0], 0x7F336699u);
}

TEST_P(RowKernels, MixColorBehindAndInFront) {
  DWORD solid[3] = {0x80FFFFFF, 0x00123456, 0xFF010203};
  // The colour is the opaque bottom, so every result is opaque. The first pixel has weight 128,
  // and 255 * 128 >> 8 = 127 in each channel.
  MMX_MixColorToSolidBK(solid, 0xFF000000u, 3);
  EXPECT_EQ(solid[0], 0xFF7F7F7Fu);
  EXPECT_EQ(solid[1], 0xFF000000u);
  EXPECT_EQ(solid[2], 0xFF010203u);

  DWORD row[4] = {0x80FFFFFF, 0x00123456, 0xFF010203, 0x40102030};
  const DWORD original[4] = {row[0], row[1], row[2], row[3]};
  // The colour's alpha decides before the pixel's: row[1] is transparent and would otherwise
  // become 0x00FFFFFF.
  MMX_MixColorToBK(row, 0x00FFFFFFu, 4);  // transparent colour behind: nothing
  MMX_MixColorToBK(0x00FFFFFFu, row, 4);  // transparent colour in front: column 0, weight 0
  for (int k = 0; k < 4; ++k) EXPECT_EQ(row[k], original[k]);

  // For row[3] the entry has alpha 160 and weight 102. Red is 255 + ((16 - 255) * 102 >> 8) = 255
  // - 96 = 159, which is 0x9F.
  MMX_MixColorToBK(row, 0x80FF0000u, 4);
  EXPECT_EQ(row[0], 0xC0FFA9A9u);  // entry (128, 128): W = 170
  EXPECT_EQ(row[1], 0x80FF0000u);  // transparent pixel: the colour
  EXPECT_EQ(row[2], 0xFF010203u);  // opaque pixel: unchanged
  EXPECT_EQ(row[3], 0xA09F0C13u);  // entry (128, 64)
}

TEST_P(RowKernels, ThreeRowOutputAtAnyAddressAndInPlace) {
  const DWORD bottom[5] = {0x80FF0000, 0xFF000000, 0x00ABCDEF, 0x40102030, 0xFF204060};
  const DWORD top[5] = {0x800000FF, 0xFFFFFFFF, 0x7F010203, 0xC0405060, 0x00FFFFFF};
  DWORD expected[5];
  // The one-pixel mix is the reference for the whole row, shortcuts included.
  for (int k = 0; k < 5; ++k) expected[k] = MMX_FastColorMix(bottom[k], top[k]);
  alignas(16) unsigned char storage[64];
  // The output starts at each byte offset from 0 to 7, so it is mostly not on a DWORD boundary and
  // is read back with memcpy. Five pixels leave one over after a group of four.
  for (int offset = 0; offset < 8; ++offset) {
    DWORD* out = reinterpret_cast<DWORD*>(storage + offset);
    DWORD b[5], t[5];
    std::memcpy(b, bottom, sizeof b);
    std::memcpy(t, top, sizeof t);
    MMX_ColorMixBuf(b, t, out, 5);
    DWORD got[5];
    std::memcpy(got, storage + offset, sizeof got);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(got[k], expected[k]) << "offset " << offset;
  }
  DWORD b[5], t[5];
  std::memcpy(b, bottom, sizeof b);
  std::memcpy(t, top, sizeof t);
  // Each bottom pixel has to be read before its result is stored over it.
  MMX_ColorMixBufNotAlign(b, t, b, 5);  // output is the bottom row
  for (int k = 0; k < 5; ++k) EXPECT_EQ(b[k], expected[k]);
}

TEST_P(RowKernels, PlainFillAndCopy) {
  std::vector<DWORD> d(9, kGuard), s(9);
  // Each word differs from the others, so a copy shifted by a pixel cannot pass.
  for (int k = 0; k < 9; ++k) s[k] = 0x01020304u * (k + 1);
  MMX_FastMemset(d.data() + 1, 0x12345678, 7);
  EXPECT_EQ(d[0], kGuard);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(d[k], 0x12345678u);
  EXPECT_EQ(d[8], kGuard);
  MMX_FastMemcpy(d.data() + 1, s.data(), 7);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(d[k], s[k - 1]);
  EXPECT_EQ(d[8], kGuard);
  dmemcpy(d.data(), s.data(), 9);
  EXPECT_EQ(d, s);
}

// Setting a mask returns the one in force before and keeps only the bits the processor supports.
// The mask is shared state: this test expects the full mask on entry and leaves it in force again.
TEST(KernelFeatures, MaskNarrowsAndRestores) {
  const DWORD all = KQGetKernelFeatures();
  EXPECT_EQ(all & kBaselineKernelForm, kBaselineKernelForm);
  EXPECT_EQ(KQSetKernelFeatures(0), all);
  EXPECT_EQ(KQGetKernelFeatures(), 0u);
  EXPECT_EQ(KQSetKernelFeatures(0xFFFFFFFF), 0u);
  EXPECT_EQ(KQGetKernelFeatures(), all);  // only what the processor has
}

}  // namespace
