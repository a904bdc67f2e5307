/*
 * Checks rectangle functions and CRect sizes against fixed results, comparing all four edges
 * through one helper. A rectangle is empty when it has no positive width or height, and an
 * intersection that is empty comes back as all zeros with FALSE. The last test takes the
 * arithmetic to the ends of the 32-bit range.
 */
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

namespace {
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

TEST(Rect, IntersectionHasTheWindowsResults) {
  struct Case { RECT a, b, out; BOOL ok; };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, TRUE},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, FALSE},   // touching edges: empty
      {{0, 0, 10, 10}, {3, 3, 3, 8}, {0, 0, 0, 0}, FALSE},      // empty operand
      {{-5, -5, 5, 5}, {-10, -10, 0, 0}, {-5, -5, 0, 0}, TRUE},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}, FALSE},
      {{5, 5, 0, 0}, {0, 0, 10, 10}, {0, 0, 0, 0}, FALSE},      // inverted operand
  };
  for (const Case& c : cases) {
    // Starts with nonzero edges, so the zeros expected for an empty result must have been written
    // by the call.
    RECT r{1, 2, 3, 4};
    EXPECT_EQ(IntersectRect(&r, &c.a, &c.b), c.ok);
    EXPECT_TRUE(Same(r, c.out)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(Rect, EmptinessCopyOffsetClear) {
  // Width 0 is enough to be empty, although the height is 4.
  RECT r{1, 1, 1, 5};
  EXPECT_TRUE(IsRectEmpty(&r));
  r = RECT{1, 1, 2, 2};
  EXPECT_FALSE(IsRectEmpty(&r));
  RECT copy{};
  EXPECT_TRUE(CopyRect(&copy, &r));
  EXPECT_TRUE(Same(copy, r));
  OffsetRect(&copy, -3, 4);
  EXPECT_TRUE(Same(copy, RECT{-2, 5, -1, 6}));
  SetRectEmpty(&copy);
  EXPECT_TRUE(Same(copy, RECT{0, 0, 0, 0}));
  CRect c(10, 20, 30, 60);
  EXPECT_EQ(c.Width(), 20);
  EXPECT_EQ(c.Height(), 40);
}

// Sizes and offsets wrap like 32-bit arithmetic instead of overflowing.
TEST(Rect, SizesAndOffsetsWrapAtThe32BitEdges) {
  const CRect wide(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  EXPECT_EQ(wide.Width(), -1);
  EXPECT_EQ(wide.Height(), -1);
  // INT32_MIN - INT32_MAX is -(2^32 - 1), which wraps to 1.
  EXPECT_EQ(CRect(INT32_MAX, 0, INT32_MIN, 0).Width(), 1);
  RECT r{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  OffsetRect(&r, 1, -1);
  EXPECT_TRUE(Same(r, RECT{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}));
}
