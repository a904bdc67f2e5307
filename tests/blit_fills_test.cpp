// ClearAll, ColorBar and MixColor: their row rules, the colours of the bars, and the modes of
// MixColor, on buffers inside guarded blocks with columns between width and pitch.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <vector>

#include "blit_reference.h"

using namespace blit_reference;

namespace {

CKQBuffer Over(Canvas& c) {
  CKQBuffer b(c.record.m_nWidth, c.record.m_nHeight, c.record.m_pBits);
  b.m_nPitch = c.record.m_nPitch;
  b.m_dwFlags = c.record.m_dwFlags;
  return b;
}

// The canvas `before` with `colour` in columns [left, right) of each listed row.
Canvas Filled(const Canvas& before, const std::set<int>& rows, int left, int right,
              DWORD colour) {
  Canvas want(before);
  for (int y : rows)
    for (int x = left; x < right; ++x) want.At(x, y) = colour;
  return want;
}

class Fills : public testing::Test {
 protected:
  void SetUp() override { InitColorMixTable(); }
  std::mt19937 rng{5};
};

TEST_F(Fills, ClearAllWholeBuffer) {
  CKQBuffer frame(720, 576);
  frame.ClearAll(0xFFFFFFFF, nullptr, FIELD_BOTH);
  frame.ClearAll(0, nullptr, FIELD_BOTH);
  int zeros = 0;
  for (int i = 0; i < 720 * 576; ++i) zeros += frame.m_pBits[i] == 0;
  EXPECT_EQ(zeros, 414720);
}

TEST_F(Fills, ClearAllRowRules) {
  struct Case {
    const char* what;
    int height;
    RECT rect;
    int field;
    std::set<int> rows;
    int left, right;
  };
  const Case cases[] = {
      {"odd field reaches the row below", 12, {0, 0, 10, 9}, FIELD_ODD, {1, 3, 5, 7, 9}, 0, 10},
      {"even field", 12, {0, 0, 10, 9}, FIELD_EVEN, {0, 2, 4, 6, 8}, 0, 10},
      {"never below the buffer", 576, {0, 570, 10, 576}, FIELD_ODD, {571, 573, 575}, 0, 10},
      {"both fields", 12, {2, 3, 5, 6}, FIELD_BOTH, {3, 4, 5}, 2, 5},
      {"outside the enumeration: every row", 12, {2, 3, 5, 6}, 7, {3, 4, 5}, 2, 5},
      {"clipped to the buffer", 12, {-5, -5, 30, 2}, FIELD_BOTH, {0, 1}, 0, 10},
      {"left of the buffer", 12, {-20, 0, -1, 5}, FIELD_BOTH, {}, 0, 0},
      {"ends of the range", 12, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, FIELD_EVEN,
       {0, 2, 4, 6, 8, 10}, 0, 10},
  };
  for (const Case& c : cases)
    for (DWORD flags : {0u, BUFFER_FLAG_MMX}) {
      SCOPED_TRACE(c.what);
      Canvas canvas(10, c.height, 13, flags, rng);
      const Canvas want = Filled(canvas, c.rows, c.left, c.right, 0xFF123456);
      CKQBuffer b = Over(canvas);
      b.ClearAll(0xFF123456, &c.rect, static_cast<FIELD>(c.field));
      EXPECT_TRUE(SameBlock(canvas, want));
    }
}

TEST_F(Fills, ClearAllWithoutPixelsDoesNothing) {
  CKQBuffer empty;
  empty.ClearAll(1, nullptr, FIELD_BOTH);
  empty.ColorBar(nullptr);
  empty.MixColor(0x80FFFFFF, nullptr, BLT_MIX, FIELD_BOTH);
  Canvas canvas(4, 4, 4, 0, rng);
  const Canvas before(canvas);
  CKQBuffer noPitch = Over(canvas);
  noPitch.m_nPitch = 0;
  noPitch.ClearAll(1, nullptr, FIELD_BOTH);
  noPitch.ColorBar(nullptr);
  EXPECT_TRUE(SameBlock(canvas, before));
}

std::vector<DWORD> RowOf(const CKQBuffer& b, int y) {
  return std::vector<DWORD>(b.m_pBits + y * b.m_nPitch, b.m_pBits + y * b.m_nPitch + b.m_nWidth);
}

TEST_F(Fills, ColorBars) {
  const DWORD kBars[8] = {0xFFFFFFFF, 0xFFBFBF00, 0xFF00BFBF, 0xFF00BF00,
                          0xFFBF00BF, 0xFFBF0000, 0xFF0000BF, 0xFF000000};
  for (int width : {720, 725}) {
    CKQBuffer b(width, 3);
    b.ColorBar(nullptr);
    for (int y = 0; y < 3; ++y) {
      const std::vector<DWORD> row = RowOf(b, y);
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(row[x], kBars[std::min(x / 90, 7)]) << width << ": " << x << ", " << y;
    }
  }
  // A rectangle: bars of its own width, clipped by the buffer.
  Canvas canvas(20, 4, 22, 0, rng);
  std::set<int> rows{1, 2};
  Canvas want(canvas);
  for (int x = 0; x < 20; ++x) {
    const int bar = std::min((x + 4) / 3, 7);  // left -4, width 24: bars of 3
    for (int y : rows) want.At(x, y) = kBars[bar];
  }
  CKQBuffer b = Over(canvas);
  const RECT r{-4, 1, 20, 3};
  b.ColorBar(&r);
  EXPECT_TRUE(SameBlock(canvas, want));
}

// A rectangle as wide as the whole 32-bit range: the bar edges fall inside the buffer although
// the width itself does not fit in 32 bits.
TEST_F(Fills, ColorBarsOverTheWholeRange) {
  CKQBuffer b(16, 2);
  const RECT r{INT_MIN, 0, INT_MAX, 2};
  b.ColorBar(&r);
  // Width 2^32 - 1: bars of 536870911; the fifth (magenta) starts at -4 and covers the buffer.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(b.m_pBits[x], 0xFFBF00BFu) << x;
}

// The bars are drawn row by row; each must still cover what a fill of its own rectangle covers,
// whatever part of the rectangle lies outside the buffer.
TEST_F(Fills, ColorBarsEqualAFillPerBar) {
  const DWORD kBars[8] = {0xFFFFFFFF, 0xFFBFBF00, 0xFF00BFBF, 0xFF00BF00,
                          0xFFBF00BF, 0xFFBF0000, 0xFF0000BF, 0xFF000000};
  std::uniform_int_distribution<int> coordinate(-30, 50);
  for (int i = 0; i < 2000; ++i) {
    const DWORD flags = i % 2 ? BUFFER_FLAG_MMX : 0u;
    Canvas canvas(23, 9, i % 3 ? 27 : 23, flags, rng);
    Canvas want(canvas);
    RECT r{coordinate(rng), coordinate(rng) / 3, coordinate(rng), coordinate(rng) / 3};
    if (i % 4 == 0) r.right = r.left + i % 17;  // narrow: some bars of width 0
    SCOPED_TRACE(testing::Message() << r.left << ", " << r.top << ", " << r.right << ", "
                                    << r.bottom << " flags " << flags);
    CKQBuffer bars = Over(want);
    const int w = r.right - r.left, b = w / 8;
    for (int bar = 0; bar < 8; ++bar) {
      const RECT barRect{r.left + bar * b, r.top, r.left + (bar + 1) * b + (bar == 7 ? w % 8 : 0),
                         r.bottom};
      bars.ClearAll(kBars[bar], &barRect, FIELD_BOTH);
    }
    CKQBuffer drawn = Over(canvas);
    drawn.ColorBar(&r);
    ASSERT_TRUE(SameBlock(canvas, want));
  }
}

TEST_F(Fills, MixColorModes) {
  const RECT r{1, 0, 8, 9};
  for (DWORD flags : {0u, BUFFER_FLAG_MMX})
    for (int field : {0, 1, 2, 5}) {
      SCOPED_TRACE(field);
      Canvas canvas(10, 12, 11, flags, rng);
      Canvas cleared(canvas);
      Over(cleared).ClearAll(0xFF445566, &r, static_cast<FIELD>(field));
      for (DWORD mode : {BLT_COPY, BLT_MIX}) {  // an opaque colour in front: a fill
        Canvas got(canvas);
        Over(got).MixColor(0xFF445566, &r, mode, static_cast<FIELD>(field));
        EXPECT_TRUE(SameBlock(got, cleared)) << mode;
      }
      for (DWORD mode : {0u, 4u, 5u}) {
        Canvas got(canvas);
        Over(got).MixColor(0xFF445566, &r, mode, static_cast<FIELD>(field));
        EXPECT_TRUE(SameBlock(got, canvas)) << mode;
      }
      Canvas got(canvas);
      Over(got).MixColor(0x00445566, &r, BLT_MIX, static_cast<FIELD>(field));
      EXPECT_TRUE(SameBlock(got, canvas)) << "a transparent colour in front";
    }
}

// Half-transparent colours in front and behind touch the selected rows only, and only between
// R.top and R.bottom (the end row does not move as it does in ClearAll).
TEST_F(Fills, MixColorRowsAndPixels) {
  struct Case {
    int field;
    std::set<int> rows;
  };
  const Case cases[] = {{FIELD_ODD, {1, 3, 5, 7}},
                        {FIELD_EVEN, {0, 2, 4, 6, 8}},
                        {FIELD_BOTH, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                        {6, {0, 2, 4, 6, 8}}};
  const RECT r{0, 0, 10, 9};
  for (const Case& c : cases)
    for (DWORD colour : {0x80336699u, 0xFF336699u}) {
      SCOPED_TRACE(c.field);
      Canvas canvas(10, 12, 12, 0, rng);
      Canvas front(canvas), behind(canvas);
      for (int y : c.rows)
        for (int x = 0; x < 10; ++x) {
          if (colour < 0xFF000000u) MMX_MixColorToBK(colour, &front.At(x, y), 1);
          if (colour >= 0xFF000000u)
            MMX_MixColorToSolidBK(&behind.At(x, y), colour, 1);
          else
            MMX_MixColorToBK(&behind.At(x, y), colour, 1);
        }
      if (colour < 0xFF000000u) {
        Canvas got(canvas);
        Over(got).MixColor(colour, &r, BLT_MIX, static_cast<FIELD>(c.field));
        EXPECT_TRUE(SameBlock(got, front)) << "in front";
      }
      Canvas got(canvas);
      Over(got).MixColor(colour, &r, BLT_MIX_NOT, static_cast<FIELD>(c.field));
      EXPECT_TRUE(SameBlock(got, behind)) << "behind";
    }
}

TEST_F(Fills, MixColorBehindKeepsOpaquePixelsAndFillsTransparentOnes) {
  CKQBuffer b(4, 1);
  b.m_pBits[0] = 0xFF010203;
  b.m_pBits[1] = 0x00ABCDEF;
  b.m_pBits[2] = 0xFFFFFFFF;
  b.m_pBits[3] = 0x00000000;
  b.MixColor(0x80336699, nullptr, BLT_MIX_NOT, FIELD_BOTH);
  EXPECT_EQ(b.m_pBits[0], 0xFF010203u);
  EXPECT_EQ(b.m_pBits[1], 0x80336699u);
  EXPECT_EQ(b.m_pBits[2], 0xFFFFFFFFu);
  EXPECT_EQ(b.m_pBits[3], 0x80336699u);
}

}  // namespace
