// The kernels that are not exported: the 32-bit fill, the line-parity step and the composites
// that also write the background row.
#include "kernels/Kernels.h"

#include <gtest/gtest.h>

#include "KernelForms.h"

namespace {

// The four filled words lie between two kept ones, so a fill that starts early or runs on shows up
// in row[0] or row[5].
TEST(Dmemset, FillsExactlyCount) {
  DWORD row[6] = {1, 1, 1, 1, 1, 1};
  dmemset(row + 1, 0, 4);
  EXPECT_EQ(row[0], 1u);
  for (int k = 1; k < 5; ++k) EXPECT_EQ(row[k], 0u);
  EXPECT_EQ(row[5], 1u);
  // The count is signed: zero and negative counts fill nothing.
  dmemset(row, -1, 0);
  dmemset(row, -1, -3);
  EXPECT_EQ(row[0], 1u);
  dmemset(row, -1, 1);
  EXPECT_EQ(row[0], 0xFFFFFFFFu);
}

TEST(AdjustField, BringsLineToRowParity) {
  struct Case { int row; DWORD line, result; };
  for (const Case& c : {Case{1, 0, 0}, {1, 4, 3}, {1, 5, 5}, {0, 5, 4}, {2, 6, 6}, {-1, 4, 3}}) {
    DWORD line = c.line;
    AdjustField(c.row, line);
    EXPECT_EQ(line, c.result) << c.row << " " << c.line;
  }
}

using WriteBack = KernelFormTest;
KQ_INSTANTIATE_KERNEL_FORMS(WriteBack);

TEST_P(WriteBack, OutputIsTheMixAndBackgroundFollows) {
  const DWORD background[4] = {0x80FF0000, 0x80ABCDEF, 0x00ABCDEF, 0x80FF0000};
  const DWORD source[4] = {0xFF123456, 0x00FFFFFF, 0x7F010203, 0x800000FF};
  const DWORD expected[4] = {0xFF123456, 0x80ABCDEF, 0x7F010203, 0xC05500A9};
  DWORD b[4], out[4];
  std::copy(background, background + 4, b);
  // The background is both input and output, so the kernel works on a copy. Pixel 1 has a
  // transparent source and keeps its background word in both rows.
  MMX_ColorMixBufWriteBack(b, source, out, 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(out[k], expected[k]) << k;
    EXPECT_EQ(b[k], expected[k]) << k;
  }
}

TEST_P(WriteBack, FadedEqualsFadeColorMixBuf) {
  DWORD background[3] = {0xFF000000, 0x00000000, 0x80ABCDEF};
  DWORD source[3] = {0xFF336699, 0xFF336699, 0x01FFFFFF};
  DWORD viaMix[3];
  // Runs first, because the write-back call below replaces the background that both calls must
  // start from.
  MMX_FadeColorMixBuf(background, source, viaMix, 128, 3);
  EXPECT_EQ(viaMix[0], 0xFF19324Bu);
  EXPECT_EQ(viaMix[1], 0x7F336699u);
  EXPECT_EQ(viaMix[2], 0x80ABCDEFu);
  DWORD out[3];
  MMX_FadeColorMixBufWriteBack(background, source, out, 128, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(out[k], viaMix[k]);
    EXPECT_EQ(background[k], viaMix[k]);
  }
}

// The sources are opaque, so a pixel composited by mistake would show. Fades 256 and -1 write
// nothing even with a valid count.
TEST_P(WriteBack, CallsThatWriteNothing) {
  DWORD b[2] = {1, 2}, s[2] = {0xFF000000, 0xFF000000}, out[2] = {7, 7};
  MMX_ColorMixBufWriteBack(b, s, out, 0);
  MMX_FadeColorMixBufWriteBack(b, s, out, 128, -1);
  MMX_FadeColorMixBufWriteBack(b, s, out, 256, 2);
  MMX_FadeColorMixBufWriteBack(b, s, out, -1, 2);
  EXPECT_EQ(b[0], 1u);
  EXPECT_EQ(b[1], 2u);
  EXPECT_EQ(out[0], 7u);
  EXPECT_EQ(out[1], 7u);
}

}  // namespace
