// Placement of blits: worked examples, arguments at the ends of the 32-bit range, and a randomized
// comparison with a per-pixel model of the placement.
#include "compose/BlitGeometry.h"

#include "blit_reference.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>

using kq_compose::BlitGeometry;
using kq_compose::ClassifyFade;
using kq_compose::FadeClass;
using kq_compose::PlaceBlit;
using namespace blit_reference;

namespace {

// The clip goes along only when the case has one. Otherwise PlaceBlit gets a null pointer, so the
// empty RECT in an unclipped case is not taken for an empty clip.
BlitGeometry Place(const Placement& p, const KQBuffer& source) {
  return PlaceBlit(p.destWidth, p.destHeight, p.x, p.y, &source, p.srcLeft, p.srcTop,
                   p.srcRight, p.srcBottom, p.hasClip ? &p.clip : nullptr,
                   static_cast<FIELD>(p.field));
}

// Turns a placement into a map from destination pixel to source pixel, so that plain equality
// compares it with ModelPlacement. Both positions move by the same step from row to row, and a
// refused placement gives an empty map whatever its other fields hold.
PixelMap Expand(const BlitGeometry& g) {
  PixelMap map;
  if (!g.ok) return map;
  for (int64_t i = 0; i < g.rows; ++i)
    for (int64_t j = 0; j < g.width; ++j)
      map[{g.destColumn + j, g.destRow + i * g.step}] = {g.sourceColumn + j,
                                                          g.sourceRow + i * g.step};
  return map;
}

KQBuffer SourceOf(int width, int height) {
  static DWORD pixels[1];
  KQBuffer b;
  b.m_nWidth = b.m_nPitch = width;
  b.m_nHeight = height;
  b.m_pBits = pixels;  // never read: the placement only looks at the size
  return b;
}

// Right and bottom edges of -1 ask for the full source: in the first worked example a 100x100
// layer keeps all 100 rows.
Placement Whole(LONG destWidth, LONG destHeight, LONG x, LONG y, int field = FIELD_BOTH) {
  return Placement{destWidth, destHeight, x, y, 0, 0, -1, -1, false, {}, field};
}

TEST(BlitGeometry, WorkedExamples) {
  const KQBuffer layer = SourceOf(100, 100);

  // From column 700 only 720 - 700 = 20 columns remain, so the layer is cut on the right and still
  // starts at source column 0.
  BlitGeometry g = Place(Whole(720, 576, 700, 0), layer);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.width, 20);
  EXPECT_EQ(g.rows, 100);
  EXPECT_EQ(g.destColumn, 700);
  EXPECT_EQ(g.sourceColumn, 0);

  // Ten columns fall left of the destination, so drawing starts at source column 10 and 100 - 10 =
  // 90 columns are left.
  g = Place(Whole(720, 576, -10, 0), layer);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.destColumn, 0);
  EXPECT_EQ(g.sourceColumn, 10);
  EXPECT_EQ(g.width, 90);

  Placement empty = Whole(720, 576, 0, 0);
  empty.srcLeft = empty.srcRight = 5;
  EXPECT_FALSE(Place(empty, layer).ok);

  const KQBuffer four = SourceOf(8, 4);
  g = Place(Whole(720, 576, 0, 0, FIELD_ODD), four);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.destRow, 1);
  EXPECT_EQ(g.sourceRow, 1);
  EXPECT_EQ(g.rows, 2);
  EXPECT_EQ(g.step, 2);

  // The field is picked by destination row, not by source row. Source rows 0 to 3 land on rows 1
  // to 4; the even ones, 2 and 4, take source rows 1 and 3.
  g = Place(Whole(720, 576, 0, 1, FIELD_EVEN), four);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.destRow, 2);
  EXPECT_EQ(g.sourceRow, 1);
  EXPECT_EQ(g.rows, 2);

  // One clipped row at an odd index holds no even row.
  Placement oneRow = Whole(720, 576, 0, 3, FIELD_EVEN);
  oneRow.srcBottom = 1;
  EXPECT_FALSE(Place(oneRow, four).ok);

  // A clip rectangle away from the placed rectangle leaves nothing; one larger than the
  // destination changes nothing.
  Placement clipped = Whole(720, 576, 0, 0);
  clipped.hasClip = true;
  clipped.clip = RECT{200, 200, 300, 300};
  EXPECT_FALSE(Place(clipped, layer).ok);
  clipped.clip = RECT{-1000, -1000, 5000, 5000};
  g = Place(clipped, layer);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.width, 100);
  EXPECT_EQ(g.rows, 100);
}

TEST(BlitGeometry, RefusesASourceWithoutPixels) {
  KQBuffer none = SourceOf(10, 10);
  none.m_pBits = nullptr;
  EXPECT_FALSE(Place(Whole(20, 20, 0, 0), none).ok);
  EXPECT_FALSE(PlaceBlit(20, 20, 0, 0, nullptr, 0, 0, -1, -1, nullptr, FIELD_BOTH).ok);
}

// Arguments whose 32-bit sums wrap: each would draw at a wrong, even negative, position.
TEST(BlitGeometry, ArgumentsAtTheEndsOfTheRange) {
  const KQBuffer source = SourceOf(10, 10);
  struct Case {
    const char* what;
    Placement p;
    bool ok;
  };
  // In the fifth case the right edge is INT_MAX - 3 + 10, which wraps to a negative number in 32
  // bits and would look as if it lay inside the 20 columns. The accepted case has a clip whose
  // width does not fit a signed 32-bit value, yet all ten rows and columns at (2, 3) remain. In
  // the last case the two extremes cancel to -10, so the ten rows end just above row 0.
  const Case cases[] = {
      {"srcLeft - x above INT_MAX", {20, 20, -1, 0, INT_MAX, 0, -1, -1, false, {}, 2}, false},
      {"x - srcLeft above INT_MAX", {20, 20, INT_MAX, 0, -1, 0, -1, -1, false, {}, 2}, false},
      {"x - srcLeft from INT_MIN", {20, 20, 0, 0, INT_MIN, 0, -1, -1, false, {}, 2}, false},
      {"y - srcTop from INT_MIN", {20, 20, 0, 0, 0, INT_MIN, -1, -1, false, {}, 2}, false},
      {"x + w above INT_MAX", {20, 20, INT_MAX - 3, 0, 0, 0, -1, -1, false, {}, 2}, false},
      {"y at INT_MIN", {20, 20, 0, INT_MIN, 0, 0, -1, -1, false, {}, 2}, false},
      {"whole range clip", {20, 20, 2, 3, 0, 0, -1, -1, true, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 2}, true},
      {"odd field from INT_MIN", {20, 20, 0, INT_MIN, 0, INT_MIN + 10, -1, -1, false, {}, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BlitGeometry g = Place(c.p, source);
    EXPECT_EQ(g.ok, c.ok);
    // Comparing the maps as well as the flag catches a placement that is accepted but lands on the
    // wrong pixels.
    EXPECT_EQ(Expand(g), ModelPlacement(c.p, source));
  }
}

TEST(BlitGeometry, AgreesWithThePerPixelModel) {
  std::mt19937 rng(20261222);
  int drawn = 0;
  for (int i = 0; i < 60000; ++i) {
    // Source sizes run from 0 to 12, so empty sources occur too, while the destination has at
    // least one row and column.
    const KQBuffer source = SourceOf(static_cast<int>(rng() % 13), static_cast<int>(rng() % 13));
    const Placement p = RandomPlacement(rng, static_cast<LONG>(1 + rng() % 12),
                                        static_cast<LONG>(1 + rng() % 12));
    const BlitGeometry g = Place(p, source);
    const PixelMap model = ModelPlacement(p, source);
    ASSERT_EQ(g.ok, !model.empty()) << "case " << i;
    ASSERT_EQ(Expand(g), model) << "case " << i;
    drawn += g.ok;
  }
  EXPECT_GT(drawn, 3000);  // the random cases reach the drawing stage often enough to matter
}

TEST(BlitGeometry, FadeClasses) {
  // Only 0 is invisible and 1 to 254 are faded. Values outside 0 to 255 are not clamped to the
  // nearer end: -5 counts as full, not as invisible.
  EXPECT_EQ(ClassifyFade(0), FadeClass::kInvisible);
  for (int fade : {1, 128, 254}) EXPECT_EQ(ClassifyFade(fade), FadeClass::kFaded) << fade;
  for (int fade : {255, 256, 300, -5, INT_MIN, INT_MAX})
    EXPECT_EQ(ClassifyFade(fade), FadeClass::kFull) << fade;
}

}  // namespace
