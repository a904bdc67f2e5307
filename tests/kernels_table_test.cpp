/*
 * Checks the 256 by 256 colour-mix table that blending looks up by bottom alpha * 256 + top alpha,
 * and the one-pixel mix built on it. The table hangs on a global pointer, so the lifecycle test
 * covers building, releasing and rebuilding it, and the fixture makes sure that it exists before
 * the other tests read it. The contents are compared with a floating-point build, an exact integer
 * form and the simple edge rows and columns. The last test follows whole pixels through the mix.
 */
#include <KQCommon/kernels/KQKernels.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// An entry holds the result alpha in bits 24-31 and 8-15 and the top pixel's weight in bits 16-23
// and 0-7, so one copy of each is enough to read.
DWORD Alpha(DWORD entry) { return entry >> 24; }
DWORD Weight(DWORD entry) { return entry & 0xFF; }

class ColorMixTable : public ::testing::Test {
 protected:
  void SetUp() override { InitColorMixTable(); }
};

TEST(ColorMixTableLifecycle, InitReleaseInit) {
  ReleaseColorMixTable();
  EXPECT_EQ(lpdwColorMixCalTable, nullptr);
  ReleaseColorMixTable();  // twice is harmless
  EXPECT_EQ(lpdwColorMixCalTable, nullptr);

  InitColorMixTable();
  DWORD* first = lpdwColorMixCalTable;
  ASSERT_NE(first, nullptr);
  // Copied out because the release below makes the old pointer unusable for comparison.
  std::vector<DWORD> copy(first, first + 65536);
  InitColorMixTable();  // a second init keeps pointer and contents
  EXPECT_EQ(lpdwColorMixCalTable, first);
  EXPECT_EQ(std::vector<DWORD>(first, first + 65536), copy);

  ReleaseColorMixTable();
  InitColorMixTable();
  ASSERT_NE(lpdwColorMixCalTable, nullptr);
  EXPECT_EQ(std::vector<DWORD>(lpdwColorMixCalTable, lpdwColorMixCalTable + 65536), copy);
}

// Entry by entry against a plain double-precision build and the closed forms.
TEST_F(ColorMixTable, MatchesDoublePrecisionBuildAndClosedForms) {
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 256; ++j) {
      const double a = i / 255.0, bn = j / 255.0, c = (a + bn) - (a * bn);
      const unsigned alpha = static_cast<unsigned>(c * 255.0 + 0.5) & 0xFF;
      // Alpha is 0 only when both inputs are 0, where the division would be by zero; the weight is
      // then defined as 0.
      const unsigned weight = alpha ? static_cast<unsigned>(j / c + 0.5) & 0xFF : 0;
      const DWORD entry = lpdwColorMixCalTable[i * 256 + j];
      ASSERT_EQ(entry, alpha * 0x01000100u + weight * 0x00010001u) << i << "," << j;
      ASSERT_EQ(Alpha(entry), Alpha(lpdwColorMixCalTable[j * 256 + i])) << "A symmetric";

      // Exact integer form, except at the one tie that double precision rounds down.
      const int64_t n = 255 * (i + j) - i * j;
      if (n > 0) {
        ASSERT_EQ(Alpha(entry), static_cast<DWORD>((2 * n + 255) / 510));
        const DWORD exact = static_cast<DWORD>((2 * 65025 * int64_t{j} + n) / (2 * n));
        // Here n = 51000 and the weight is 65025 * 180 / 51000 = 229.5 exactly. Integer rounding
        // gives 230, the table 229.
        if (i == 68 && j == 180)
          ASSERT_EQ(Weight(entry) + 1, exact);
        else
          ASSERT_EQ(Weight(entry), exact & 0xFF) << i << "," << j;
      }
    }
  }
  // Starts at 1 because entry 0 is all zero, while the row 0 form would give it weight 255.
  for (int t = 1; t < 256; ++t) {
    EXPECT_EQ(lpdwColorMixCalTable[t], t * 0x01000100u + 255 * 0x00010001u);        // row 0
    EXPECT_EQ(lpdwColorMixCalTable[255 * 256 + t], 0xFF00FF00u + t * 0x00010001u);  // row 255
    EXPECT_EQ(lpdwColorMixCalTable[t * 256], t * 0x01000100u);                      // column 0
    EXPECT_EQ(lpdwColorMixCalTable[t * 256 + 255], 0xFFFFFFFFu);                    // column 255
  }
}

TEST_F(ColorMixTable, NamedEntries) {
  EXPECT_EQ(lpdwColorMixCalTable[0], 0u);
  EXPECT_EQ(lpdwColorMixCalTable[128 * 256 + 128], 0xC0AAC0AAu);
  EXPECT_EQ(lpdwColorMixCalTable[68 * 256 + 180], 0xC8E5C8E5u);
  // Swapping the alphas keeps alpha 200 but changes the weight from 229 to 87, so the index order
  // matters.
  EXPECT_EQ(lpdwColorMixCalTable[180 * 256 + 68], 0xC857C857u);
}

TEST_F(ColorMixTable, FastColorMixWorkedExamples) {
  struct Case {
    DWORD bottom, top, result;
  };
  // Negative differences round down, not towards zero: weight 1 on a channel falling from 255 to 0
  // gives -255 >> 8 = -1, hence 0xFE.
  const Case cases[] = {
      {0x80FF0000, 0x800000FF, 0xC05500A9}, {0xFF000000, 0x80FFFFFF, 0xFF7F7F7F},
      {0x40102030, 0xC0405060, 0xD03C4C5C}, {0xFF204060, 0x01FFFFFF, 0xFF204060},
      {0x12345678, 0xFF123456, 0xFF123456}, {0x00ABCDEF, 0x7F010203, 0x7F010203},
      {0x80ABCDEF, 0x00FFFFFF, 0x80ABCDEF},  // transparent top: the bottom, alpha included
      {0xFFFFFFFF, 0x01000000, 0xFFFEFEFE},  // alpha 1 over opaque: at most one step lower
  };
  for (const Case& c : cases)
    EXPECT_EQ(MMX_FastColorMix(c.bottom, c.top), c.result) << std::hex << c.bottom << " " << c.top;
}

}  // namespace
