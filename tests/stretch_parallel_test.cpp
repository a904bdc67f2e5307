// StretchBlt and StretchBltForField against the plain reference model: whole destination memory
// (guard words and the columns between width and pitch included), result values and the cached
// scale tables, over thousands of random requests and every kernel form.
#include "stretch_cases.h"
#include "stretch_model.h"

#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

using cases::TestBuffer;
using model::Surface;

class StretchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitColorMixTable(); }
};

std::string Describe(const model::StretchArgs& a, const Surface& dst, const Surface& src) {
  std::ostringstream s;
  s << "dst " << dst.record.m_nWidth << "x" << dst.record.m_nHeight << " pitch "
    << dst.record.m_nPitch << " flags " << dst.record.m_dwFlags << ", src " << src.record.m_nWidth
    << "x" << src.record.m_nHeight << " pitch " << src.record.m_nPitch << "; rect (" << a.left
    << "," << a.top << "," << a.right << "," << a.bottom << ") src (" << a.srcLeft << ","
    << a.srcTop << "," << a.srcRight << "," << a.srcBottom << ") mode " << a.mode << " fade "
    << a.fade << " field " << a.field;
  if (a.clip) {
    s << " clip (" << a.clip->left << "," << a.clip->top << "," << a.clip->right << ","
      << a.clip->bottom << ")";
  }
  return s.str();
}

int CallStretch(TestBuffer& buffer, Surface& src, const model::StretchArgs& a, bool forField) {
  auto call = forField ? &CKQBuffer::StretchBltForField : &CKQBuffer::StretchBlt;
  return (buffer.*call)(a.left, a.top, a.right, a.bottom, &src.record, a.srcLeft, a.srcTop,
                        a.srcRight, a.srcBottom, a.mode, a.fade, cases::ClipOf(a.clip),
                        static_cast<FIELD>(a.field));
}

bool SameSize(const model::StretchArgs& a, const Surface& src) {
  const int64_t sr = a.srcRight == -1 ? src.record.m_nWidth : a.srcRight;
  const int64_t sb = a.srcBottom == -1 ? src.record.m_nHeight : a.srcBottom;
  return int64_t{a.right} - a.left == sr - a.srcLeft && int64_t{a.bottom} - a.top == sb - a.srcTop;
}

// Runs one request and compares it with the model (or, for StretchBlt with rectangles of the
// same size, with the plain blit given the same arguments). Returns false on a difference;
// counts the requests that changed the destination in *drawn.
bool CheckOne(Surface dst, Surface src, const model::StretchArgs& a, bool forField,
              int* drawn = nullptr) {
  const std::string what =
      (forField ? "StretchBltForField " : "StretchBlt ") + Describe(a, dst, src);
  const std::vector<DWORD> original = dst.memory;
  Surface expected = dst;
  int expectedResult;
  int64_t expectedDw = 0, expectedDh = 0;
  if (!forField && SameSize(a, src)) {
    TestBuffer plain(&expected.record);
    expectedResult = plain._BitBltWithoutLock(a.left, a.top, &src.record, a.srcLeft, a.srcTop,
                                              a.srcRight, a.srcBottom, a.mode, a.fade,
                                              cases::ClipOf(a.clip), static_cast<FIELD>(a.field));
  } else {
    const model::StretchOutcome o = model::Stretch(expected, src, a, forField);
    expectedResult = o.result;
    expectedDw = o.dw;
    expectedDh = o.dh;
  }
  const std::vector<DWORD> srcBefore = src.memory;
  TestBuffer buffer(&dst.record);
  const int result = CallStretch(buffer, src, a, forField);

  EXPECT_EQ(result, expectedResult) << what;
  if (drawn && expected.memory != original) ++*drawn;
  const long diff = cases::FirstDifference(dst.memory, expected.memory);
  EXPECT_EQ(diff, -1) << what << "\nfirst difference at word " << diff - dst.guard << ": got 0x"
                      << std::hex << (diff >= 0 ? dst.memory[diff] : 0) << " want 0x"
                      << (diff >= 0 ? expected.memory[diff] : 0);
  EXPECT_EQ(src.memory, srcBefore) << what;
  // A fresh destination grows its tables to exactly the drawn extents, filled for this request.
  EXPECT_EQ(buffer.m_nScaleXSize, expectedDw) << what;
  EXPECT_EQ(buffer.m_nScaleYSize, expectedDh) << what;
  if (expectedDw > 0 && buffer.m_pScaleX && buffer.m_pScaleY) {
    const model::StretchPlan p = *model::PlanStretch(dst.record, src.record, [&] {
      model::StretchArgs c = a;
      if (c.srcRight == -1) c.srcRight = src.record.m_nWidth;
      if (c.srcBottom == -1) c.srcBottom = src.record.m_nHeight;
      return c;
    }());
    const auto tx = model::ScaleTable(static_cast<int>(p.sw), static_cast<int>(p.dw), true);
    const auto ty = model::ScaleTable(static_cast<int>(p.sh), static_cast<int>(p.dh), false);
    EXPECT_TRUE(std::equal(tx.begin(), tx.end(), buffer.m_pScaleX)) << what;
    EXPECT_TRUE(std::equal(ty.begin(), ty.end(), buffer.m_pScaleY)) << what;
  }
  return !::testing::Test::HasFailure();
}

TEST_F(StretchTest, RandomRequestsMatchTheModel) {
  for (DWORD form : KernelForms()) {
    cases::KernelFormScope scope(form);
    std::mt19937 rng(20261222 + form);
    int drawn = 0;
    const int count = 6000;
    for (int n = 0; n < count; ++n) {
      const Surface dst = cases::RandomDestination(rng);
      const Surface src = cases::RandomSource(rng);
      const model::StretchArgs a = cases::RandomStretch(rng, dst, src);
      const bool forField = rng() % 2;
      ASSERT_TRUE(CheckOne(dst, src, a, forField, &drawn))
          << "case " << n << " kernel form " << form;
    }
    std::printf("kernel form %u: %d of %d requests drew\n", form, drawn, count);
    EXPECT_GT(drawn, count / 8);  // a good share of the requests change the destination
  }
}

// Large requests, so that many rows run on many workers at once.
TEST_F(StretchTest, LargeRequestsMatchTheModel) {
  std::mt19937 rng(7);
  struct Size {
    int sw, sh, dw, dh;
  };
  for (const Size& s : {Size{72, 58, 192, 108}, Size{192, 108, 72, 58}, Size{300, 2, 41, 333}}) {
    Surface dst(s.dw + 7, s.dh + 5, s.dw + 9, BUFFER_FLAG_MMX);
    Surface src(s.sw, s.sh, s.sw, 0, 0);
    model::Randomize(dst, rng);
    model::Randomize(src, rng);
    for (DWORD mode : {BLT_COPY, BLT_MIX, BLT_MIX_NOT}) {
      for (int fade : {0, 100, 255}) {
        for (int field : {FIELD_BOTH, FIELD_ODD}) {
          model::StretchArgs a{3,  2,    s.dw + 3, s.dh + 2,     0,    0, -1,
                               -1, mode, fade,     std::nullopt, field};
          ASSERT_TRUE(CheckOne(dst, src, a, false));
          ASSERT_TRUE(CheckOne(dst, src, a, true));
        }
      }
    }
  }
}

// One destination drawn by a run of enlarging and shrinking stretches, each in a task arena of
// 1, 2 or 4 threads: the scaled source lines a thread keeps from row to row belong to one
// stretch and must never show in another (other tables, sources, fields and thread counts).
TEST_F(StretchTest, KeptLinesBelongToOneStretch) {
  std::mt19937 rng(16);
  Surface dst(161, 97, 165, BUFFER_FLAG_MMX);
  model::Randomize(dst, rng);
  Surface expected = dst;
  std::vector<Surface> sources;
  for (int i = 0; i < 3; ++i) {
    sources.emplace_back(20 + 30 * i, 12 + 25 * i, 23 + 30 * i, 0);
    model::Randomize(sources.back(), rng);
  }
  tbb::task_arena arenas[] = {tbb::task_arena(1), tbb::task_arena(2), tbb::task_arena(4)};
  const DWORD kModes[] = {BLT_COPY, BLT_MIX, BLT_MIX_NOT};
  const int kFades[] = {255, 90};
  const int kFields[] = {FIELD_BOTH, FIELD_ODD, FIELD_EVEN};
  TestBuffer buffer(&dst.record);  // its scale tables serve every stretch
  for (int n = 0; n < 60; ++n) {
    Surface& src = sources[rng() % 3];
    const LONG left = static_cast<LONG>(rng() % 40), top = static_cast<LONG>(rng() % 30);
    const LONG right = left + 2 + static_cast<LONG>(rng() % 150);
    const LONG bottom = top + 2 + static_cast<LONG>(rng() % 90);
    model::StretchArgs a{left, top, right, bottom, 0, static_cast<LONG>(rng() % 4), -1, -1,
                         kModes[rng() % 3], kFades[rng() % 2], std::nullopt, kFields[rng() % 3]};
    const bool forField = rng() % 2;
    SCOPED_TRACE(testing::Message() << "stretch " << n << ": " << Describe(a, dst, src)
                                    << (forField ? " for field" : ""));
    if (!forField && SameSize(a, src)) continue;
    const int want = model::Stretch(expected, src, a, forField).result;
    int got = 0;
    arenas[n % 3].execute([&] { got = CallStretch(buffer, src, a, forField); });
    ASSERT_EQ(got, want);
    ASSERT_EQ(cases::FirstDifference(dst.memory, expected.memory), -1);
  }
}

// One-pixel and one-line sources, and sources reaching the right and bottom edges of memory that
// ends at the last pixel: the scalers must not read the neighbour or line of weight 0.
TEST_F(StretchTest, EdgeSourcesStayInsideTheirMemory) {
  std::mt19937 rng(11);
  struct Size {
    int w, h;
  };
  for (const Size& s : {Size{1, 1}, Size{1, 7}, Size{7, 1}, Size{2, 2}, Size{5, 4}}) {
    Surface src(s.w, s.h, s.w, 0, 0);
    model::Randomize(src, rng);
    for (const Size& d : {Size{1, 1}, Size{1, 9}, Size{9, 1}, Size{13, 11}, Size{3, 2}}) {
      for (DWORD mode : {BLT_COPY, BLT_MIX, BLT_MIX_NOT}) {
        for (int fade : {77, 255}) {
          Surface dst(20, 16, 21, 0);
          model::Randomize(dst, rng);
          // The whole source, and its last pixel alone.
          model::StretchArgs whole{2,  3,    2 + d.w, 3 + d.h,      0,         0, -1,
                                   -1, mode, fade,    std::nullopt, FIELD_BOTH};
          model::StretchArgs corner{2,   3,   2 + d.w, 3 + d.h, s.w - 1,      s.h - 1,
                                    s.w, s.h, mode,    fade,    std::nullopt, FIELD_BOTH};
          for (bool forField : {false, true}) {
            ASSERT_TRUE(CheckOne(dst, src, whole, forField));
            ASSERT_TRUE(CheckOne(dst, src, corner, forField));
          }
        }
      }
    }
  }
}

TEST_F(StretchTest, FieldsChooseTheLines) {
  // top 10 with FIELD_ODD draws 11, 13, ...; top 11 with FIELD_EVEN 12, 14, ...; field 5 on top
  // 11 draws 11, 13, ...
  struct Row {
    int field, top, firstDrawn;
  };
  for (const Row& r :
       {Row{FIELD_ODD, 10, 11}, Row{FIELD_EVEN, 11, 12}, Row{5, 11, 11}, Row{FIELD_EVEN, 10, 10}}) {
    DWORD pixels[32 * 32] = {};
    KQBuffer record;
    record.m_nWidth = record.m_nHeight = record.m_nPitch = 32;
    record.m_pBits = pixels;
    DWORD srcPixels[4] = {0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030};
    KQBuffer src;
    src.m_nWidth = src.m_nHeight = src.m_nPitch = 2;
    src.m_pBits = srcPixels;
    TestBuffer dst(&record);
    ASSERT_EQ(dst.StretchBlt(0, r.top, 5, r.top + 9, &src, 0, 0, -1, -1, BLT_COPY, 255, nullptr,
                             static_cast<FIELD>(r.field)),
              1);
    for (int y = 0; y < 32; ++y) {
      const bool drawn = y >= r.firstDrawn && y < r.top + 9 && (y - r.firstDrawn) % 2 == 0;
      EXPECT_EQ(pixels[y * 32] != 0, drawn) << "field " << r.field << " row " << y;
    }
  }
}

TEST_F(StretchTest, FadeClassesAndInvisibleFade) {
  std::mt19937 rng(3);
  Surface src(6, 5, 6, 0);
  model::Randomize(src, rng);
  Surface dst(16, 12, 16, 0);
  model::Randomize(dst, rng);
  auto run = [&](DWORD mode, int fade, FIELD field) {
    Surface out = dst;
    TestBuffer buffer(&out.record);
    EXPECT_EQ(
        buffer.StretchBlt(1, 1, 14, 11, &src.record, 0, 0, -1, -1, mode, fade, nullptr, field), 1);
    return out.memory;
  };
  for (DWORD mode : {BLT_COPY, BLT_MIX, 9u}) {
    EXPECT_EQ(run(mode, 300, FIELD_BOTH), run(mode, 255, FIELD_BOTH));
    EXPECT_EQ(run(mode, -5, FIELD_BOTH), run(mode, 255, FIELD_BOTH));
  }
  EXPECT_EQ(run(BLT_MIX, 0, FIELD_BOTH), dst.memory);  // nothing drawn, result 1
  const std::vector<DWORD> cleared = run(BLT_COPY, 0, FIELD_EVEN);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 1 && x < 14 && y >= 2 && y < 11 && y % 2 == 0;
      const DWORD got = cleared[model::kGuard + y * 16 + x];
      EXPECT_EQ(got, inside ? 0u : dst.At(x, y)) << x << "," << y;
    }
  }
}

TEST_F(StretchTest, ClipCarriesTheCutBackToTheSource) {
  // 10 source columns over 40 destination columns (xr = 0.25): cutting 10 destination columns
  // moves the source left edge by 2 (2.5 truncated) and stretches source 2..10 over 30 columns.
  std::mt19937 rng(5);
  Surface src(10, 4, 10, 0);
  model::Randomize(src, rng);
  Surface a(40, 8, 40, 0), b(40, 8, 40, 0);
  const RECT clip{10, 0, 40, 8};
  TestBuffer clipped(&a.record), direct(&b.record);
  ASSERT_EQ(
      clipped.StretchBlt(0, 0, 40, 8, &src.record, 0, 0, -1, -1, BLT_COPY, 255, &clip, FIELD_BOTH),
      1);
  ASSERT_EQ(
      direct.StretchBlt(10, 0, 40, 8, &src.record, 2, 0, 10, 4, BLT_COPY, 255, nullptr, FIELD_BOTH),
      1);
  EXPECT_EQ(a.memory, b.memory);
}

TEST_F(StretchTest, RefusedRequestsReturnZeroAndDrawNothing) {
  std::mt19937 rng(9);
  Surface src(8, 8, 8, 0);
  model::Randomize(src, rng);
  Surface dst(16, 16, 16, 0);
  model::Randomize(dst, rng);
  const std::vector<DWORD> before = dst.memory;
  TestBuffer buffer(&dst.record);
  const RECT outside{100, 100, 120, 120};
  KQBuffer noPixels;
  struct Request {
    LONG l, t, r, b;
    KQBuffer* s;
    LONG sl, st, sr, sb;
    const RECT* clip;
  };
  for (const Request& q : {
           Request{0, 0, 0, 5, &src.record, 0, 0, -1, -1, nullptr},      // no destination width
           Request{0, 0, 5, 5, &src.record, 3, 0, 3, 8, nullptr},        // no source width
           Request{5, 0, 0, 5, &src.record, 0, 0, -1, -1, nullptr},      // inverted destination
           Request{0, 0, 5, 5, &src.record, 8, 0, 3, 8, nullptr},        // inverted source
           Request{0, 0, 5, 5, &src.record, 9, 0, 20, 8, nullptr},       // right of the source
           Request{0, 0, 5, 5, &src.record, 0, 0, -1, -1, &outside},     // clipped away
           Request{20, 20, 30, 30, &src.record, 0, 0, -1, -1, nullptr},  // outside the buffer
           Request{0, 0, 5, 5, &noPixels, 0, 0, -1, -1, nullptr},
           Request{0, 0, 5, 5, nullptr, 0, 0, -1, -1, nullptr},
       }) {
    EXPECT_EQ(buffer.StretchBlt(q.l, q.t, q.r, q.b, q.s, q.sl, q.st, q.sr, q.sb, BLT_COPY, 255,
                                q.clip, FIELD_BOTH),
              0);
    EXPECT_EQ(buffer.StretchBltForField(q.l, q.t, q.r, q.b, q.s, q.sl, q.st, q.sr, q.sb, BLT_MIX, 0,
                                        q.clip, FIELD_BOTH),
              0);
  }
  // A one-line rectangle whose line the field skips.
  EXPECT_EQ(
      buffer.StretchBlt(0, 4, 5, 5, &src.record, 0, 0, 3, 3, BLT_COPY, 255, nullptr, FIELD_ODD), 0);
  EXPECT_EQ(dst.memory, before);
}

TEST_F(StretchTest, EqualSizesGoToThePlainBlitOnlyInStretchBlt) {
  std::mt19937 rng(13);
  Surface src(4, 4, 4, 0);
  model::Randomize(src, rng);
  Surface viaStretch(8, 8, 8, 0);
  model::Randomize(viaStretch, rng);
  Surface viaField = viaStretch, viaBlit = viaStretch;
  TestBuffer a(&viaStretch.record), b(&viaField.record), c(&viaBlit.record);
  EXPECT_EQ(a.StretchBlt(2, 2, 6, 6, &src.record, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH),
            1);
  EXPECT_EQ(
      c._BitBltWithoutLock(2, 2, &src.record, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH), 1);
  EXPECT_EQ(viaStretch.memory, viaBlit.memory);
  EXPECT_EQ(a.m_nScaleXSize, 0);  // no stretch took place
  // The field stretch interpolates even at equal sizes: its 4 -> 4 table is not an identity.
  EXPECT_EQ(b.StretchBltForField(2, 2, 6, 6, &src.record, 0, 0, -1, -1, BLT_COPY, 255, nullptr,
                                 FIELD_BOTH),
            1);
  EXPECT_NE(viaField.memory, viaBlit.memory);
  EXPECT_EQ(b.m_nScaleXSize, 4);
  EXPECT_EQ(b.m_pScaleX[1], 0x00BF0000u);
}

TEST_F(StretchTest, ScaleTablesGrowAndNeverShrink) {
  std::mt19937 rng(17);
  Surface src(9, 7, 9, 0);
  model::Randomize(src, rng);
  Surface dst(64, 48, 64, 0);
  TestBuffer buffer(&dst.record);
  struct Step {
    int dw, dh, capX, capY;
  };
  for (const Step& s :
       {Step{20, 10, 20, 10}, Step{5, 30, 20, 30}, Step{40, 3, 40, 30}, Step{2, 2, 40, 30}}) {
    ASSERT_EQ(buffer.StretchBlt(0, 1, s.dw, 1 + s.dh, &src.record, 0, 0, -1, -1, BLT_MIX, 255,
                                nullptr, FIELD_ODD),
              1);
    EXPECT_EQ(buffer.m_nScaleXSize, s.capX);
    EXPECT_EQ(buffer.m_nScaleYSize, s.capY);
    // Rebuilt for this request, over every line (the field draws only half of them).
    const auto tx = model::ScaleTable(9, s.dw, true), ty = model::ScaleTable(7, s.dh, false);
    EXPECT_TRUE(std::equal(tx.begin(), tx.end(), buffer.m_pScaleX));
    EXPECT_TRUE(std::equal(ty.begin(), ty.end(), buffer.m_pScaleY));
  }
  buffer.Release();
  EXPECT_EQ(buffer.m_pScaleX, nullptr);
  EXPECT_EQ(buffer.m_nScaleXSize, 0);
}

// Source extents beyond the 16-bit positions of a scale table are refused, not drawn from
// wrapped positions.
TEST_F(StretchTest, SourcesBeyondTheTableRangeAreRefused) {
  const int wide = 16385;
  std::vector<DWORD> pixels(static_cast<size_t>(wide) * 2, 0xFF808080u);
  KQBuffer src;
  src.m_nWidth = src.m_nPitch = wide;
  src.m_nHeight = 2;
  src.m_pBits = pixels.data();
  Surface dst(8, 8, 8, 0);
  TestBuffer buffer(&dst.record);
  EXPECT_EQ(buffer.StretchBlt(0, 0, 8, 8, &src, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH),
            0);
  EXPECT_EQ(buffer.StretchBlt(0, 0, 8, 8, &src, 1, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH),
            1);
  EXPECT_GE(model::Alpha(dst.At(7, 7)), 0xF0u);  // drawn
}

// The tables are allocated before any row is drawn: a table that cannot be allocated raises the
// allocator's exception with the destination untouched and no stale table capacity.
TEST_F(StretchTest, TableAllocationFailureDrawsNothing) {
  DWORD pixels[4] = {1, 2, 3, 4};
  KQBuffer huge;
  huge.m_nWidth = huge.m_nPitch = INT_MAX;  // a record whose drawn width needs an 8 GB table
  huge.m_nHeight = 1;
  huge.m_pBits = pixels;
  DWORD srcPixels[2] = {0xFFFFFFFF, 0xFF000000};
  KQBuffer src;
  src.m_nWidth = src.m_nPitch = 2;
  src.m_nHeight = 1;
  src.m_pBits = srcPixels;
  TestBuffer buffer(&huge);
  // A table from an earlier stretch is dropped before the larger one is asked for, so the failed
  // request leaves no pointer to released memory (the destructor releases the tables again).
  ASSERT_EQ(buffer.StretchBlt(0, 0, 3, 1, &src, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH),
            1);
  ASSERT_EQ(buffer.m_nScaleXSize, 3);
  pixels[0] = 1;
  EXPECT_THROW(
      buffer.StretchBlt(0, 0, INT_MAX, 1, &src, 0, 0, -1, -1, BLT_MIX, 255, nullptr, FIELD_BOTH),
      CMemoryException);
  EXPECT_EQ(pixels[0], 1u);
  EXPECT_EQ(buffer.m_pScaleX, nullptr);
  EXPECT_EQ(buffer.m_nScaleXSize, 0);
}

}  // namespace
