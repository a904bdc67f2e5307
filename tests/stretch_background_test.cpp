// BitBltWithBk and StretchBltWithBk against the plain reference model: whole destination and
// background memory and result values over thousands of random requests, every mode (and one
// outside the three), fade class, field, write-back on and off, and every kernel form.
#include "stretch_cases.h"
#include "stretch_model.h"

#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using cases::TestBuffer;
using model::Surface;

// Ties together tests that work in two ways. The random and edge tests build a destination, a
// source and a background, then pass them by value to CheckBlit or CheckStretch, which run the
// library and a reference on separate copies and compare result and memory. The last two tests
// state their expected results by hand instead. The fixture holds no per-test state; its only job
// is the table setup below.
class BackgroundTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the first test of the suite, so the setup is not repeated
  // for each test or request.
  static void SetUpTestSuite() { InitColorMixTable(); }
};

// A background covering the destination, with a pitch of its own.
Surface BackgroundFor(const Surface& dst, std::mt19937& rng) {
  // The pitch is drawn apart from the destination's, so a row offset worked out with the wrong one
  // lands on other pixels. With width 10, a background pitch of 15 starts row 2 at word 30, while
  // a destination pitch of 12 starts it at word 24.
  Surface bk(dst.record.m_nWidth, dst.record.m_nHeight,
             dst.record.m_nWidth + cases::Uniform(rng, 0, 5), 0);
  model::Randomize(bk, rng);
  return bk;
}

// A template because the blit and stretch arguments share these field names but are separate
// types. The four trailing numbers are the destination rectangle for a stretch, and x, y and two
// zeros for a blit.
template <class Args>
std::string Describe(const char* op, const Args& a, const Surface& dst, const Surface& src,
                     int writeBack, LONG first, LONG second, LONG third, LONG fourth) {
  std::ostringstream s;
  s << op << " dst " << dst.record.m_nWidth << "x" << dst.record.m_nHeight << " src "
    << src.record.m_nWidth << "x" << src.record.m_nHeight << " at (" << first << "," << second
    << "," << third << "," << fourth << ") src (" << a.srcLeft << "," << a.srcTop << ","
    << a.srcRight << "," << a.srcBottom << ") mode " << a.mode << " fade " << a.fade << " field "
    << a.field << " writeBack " << writeBack;
  if (a.clip) {
    s << " clip (" << a.clip->left << "," << a.clip->top << "," << a.clip->right << ","
      << a.clip->bottom << ")";
  }
  return s.str();
}

void ExpectSameMemory(const Surface& got, const Surface& want, const std::string& what,
                      const char* which) {
  // FirstDifference takes its end from the first vector alone, so both must have the same length.
  // They do here, because the wanted surface starts as a copy of the one under test.
  const long diff = cases::FirstDifference(got.memory, want.memory);
  // The guard is subtracted so that the printed index counts from the first word after it: index
  // 30 with a guard of 8 prints as 22. It is streamed before std::hex and so stays decimal, while
  // the two words print in hex.
  EXPECT_EQ(diff, -1) << what << "\n"
                      << which << ": first difference at word " << diff - got.guard << ": got 0x"
                      << std::hex << (diff >= 0 ? got.memory[diff] : 0) << " want 0x"
                      << (diff >= 0 ? want.memory[diff] : 0);
}

// The near edges must be drawn before the far ones, since FarEdge measures from them.
model::BkArgs RandomBlit(std::mt19937& rng, const Surface& dst, const Surface& src) {
  model::BkArgs a{};
  const int sw = src.record.m_nWidth, sh = src.record.m_nHeight;
  a.x = cases::Coordinate(rng, dst.record.m_nWidth);
  a.y = cases::Coordinate(rng, dst.record.m_nHeight);
  // Two times in three the start lies from 12 before the source up to its width, which is already
  // one past the last column. Otherwise Coordinate may also give extreme values.
  a.srcLeft = rng() % 3 ? cases::Uniform(rng, -12, sw) : cases::Coordinate(rng, sw);
  a.srcTop = rng() % 3 ? cases::Uniform(rng, -12, sh) : cases::Coordinate(rng, sh);
  // -1 stands for the source's own far edge, so a third of the requests run to the end of the
  // source whatever its size.
  a.srcRight = rng() % 3 == 0 ? -1 : cases::FarEdge(rng, a.srcLeft, sw, sw);
  a.srcBottom = rng() % 3 == 0 ? -1 : cases::FarEdge(rng, a.srcTop, sh, sh);
  a.mode = cases::RandomMode(rng);
  a.fade = cases::RandomFade(rng);
  a.clip = cases::RandomClip(rng, dst);
  a.field = cases::RandomField(rng);
  a.writeBack = static_cast<int>(rng() % 2);
  return a;
}

// Runs _BitBltWithBk (through BitBltWithBk) and the model on copies of the same three buffers.
bool CheckBlit(Surface dst, Surface src, Surface bk, const model::BkArgs& a) {
  const std::string what = Describe("BitBltWithBk", a, dst, src, a.writeBack, a.x, a.y, 0, 0);
  // Copied before either side draws, so both start from identical pixels.
  Surface wantDst = dst, wantBk = bk;
  const int want = model::BitBltWithBk(wantDst, src, wantBk, a);
  // Taken after the model has run, so the comparison at the end covers the library call alone.
  const std::vector<DWORD> srcBefore = src.memory;
  TestBuffer buffer(&dst.record);
  const int got = buffer.BitBltWithBk(
      a.x, a.y, &src.record, &bk.record, a.srcLeft, a.srcTop, a.srcRight, a.srcBottom, a.mode,
      a.fade, cases::ClipOf(a.clip), static_cast<FIELD>(a.field), a.writeBack);
  EXPECT_EQ(got, want) << what;
  ExpectSameMemory(dst, wantDst, what, "destination");
  ExpectSameMemory(bk, wantBk, what, "background");
  EXPECT_EQ(src.memory, srcBefore) << what;
  // HasFailure looks at the whole running test, not just this call. The callers wrap the result in
  // ASSERT_TRUE, so a run stops at its first bad case instead of reporting thousands.
  return !::testing::Test::HasFailure();
}

// Tells which reference CheckStretch uses. A far edge of -1 is resolved first: a destination from
// 3 to 9 matches a source from 0 to -1 that is 6 wide. The subtraction is done in 64 bits because
// edges such as INT_MIN and INT_MAX are 4294967295 apart, too much for an int.
bool SameSize(const model::StretchArgs& a, const Surface& src) {
  const int64_t sr = a.srcRight == -1 ? src.record.m_nWidth : a.srcRight;
  const int64_t sb = a.srcBottom == -1 ? src.record.m_nHeight : a.srcBottom;
  return int64_t{a.right} - a.left == sr - a.srcLeft && int64_t{a.bottom} - a.top == sb - a.srcTop;
}

// StretchBltWithBk against the model, or against _BitBltWithBk for rectangles of the same size.
bool CheckStretch(Surface dst, Surface src, Surface bk, const model::StretchArgs& a,
                  int writeBack) {
  const std::string what =
      Describe("StretchBltWithBk", a, dst, src, writeBack, a.left, a.top, a.right, a.bottom);
  Surface wantDst = dst, wantBk = bk;
  int want;
  // These stay 0 for same-sized rectangles: the stretch then hands over to the plain blit, and the
  // scale sizes of the freshly made buffer are expected to read 0.
  int64_t wantDw = 0, wantDh = 0;
  if (SameSize(a, src)) {
    // The plain blit serves as the reference here and draws into the wanted copies. Its own
    // agreement with the model is checked by CheckBlit.
    TestBuffer plain(&wantDst.record);
    want = plain._BitBltWithBk(a.left, a.top, &src.record, &wantBk.record, a.srcLeft, a.srcTop,
                               a.srcRight, a.srcBottom, a.mode, a.fade, cases::ClipOf(a.clip),
                               static_cast<FIELD>(a.field), writeBack);
  } else {
    const model::StretchOutcome o = model::StretchWithBk(wantDst, src, wantBk, a, writeBack);
    want = o.result;
    wantDw = o.dw;
    wantDh = o.dh;
  }
  const std::vector<DWORD> srcBefore = src.memory;
  TestBuffer buffer(&dst.record);
  const int got = buffer.StretchBltWithBk(
      a.left, a.top, a.right, a.bottom, &src.record, &bk.record, a.srcLeft, a.srcTop, a.srcRight,
      a.srcBottom, a.mode, a.fade, cases::ClipOf(a.clip), static_cast<FIELD>(a.field), writeBack);
  EXPECT_EQ(got, want) << what;
  ExpectSameMemory(dst, wantDst, what, "destination");
  ExpectSameMemory(bk, wantBk, what, "background");
  EXPECT_EQ(src.memory, srcBefore) << what;
  EXPECT_EQ(buffer.m_nScaleXSize, wantDw) << what;
  EXPECT_EQ(buffer.m_nScaleYSize, wantDh) << what;
  return !::testing::Test::HasFailure();
}

TEST_F(BackgroundTest, RandomBlitsMatchTheModel) {
  for (DWORD form : KernelForms()) {
    // The destructor restores the previous forms even when ASSERT_TRUE leaves the test early.
    cases::KernelFormScope scope(form);
    // A fixed seed per form makes each run repeatable, so the case number and form in the message
    // are enough to find a failing request again.
    std::mt19937 rng(4242 + form);
    for (int n = 0; n < 3000; ++n) {
      const Surface dst = cases::RandomDestination(rng);
      const Surface src = cases::RandomSource(rng);
      const Surface bk = BackgroundFor(dst, rng);
      ASSERT_TRUE(CheckBlit(dst, src, bk, RandomBlit(rng, dst, src)))
          << "case " << n << " kernel form " << form;
    }
  }
}

TEST_F(BackgroundTest, RandomStretchesMatchTheModel) {
  for (DWORD form : KernelForms()) {
    cases::KernelFormScope scope(form);
    std::mt19937 rng(777 + form);
    for (int n = 0; n < 3000; ++n) {
      const Surface dst = cases::RandomDestination(rng);
      const Surface src = cases::RandomSource(rng);
      const Surface bk = BackgroundFor(dst, rng);
      // Drawn in a statement of its own. As a call argument next to the write-back draw, it would
      // be evaluated in an unspecified order, and the same seed could give different requests
      // under another compiler.
      const model::StretchArgs a = cases::RandomStretch(rng, dst, src);
      ASSERT_TRUE(CheckStretch(dst, src, bk, a, static_cast<int>(rng() % 2)))
          << "case " << n << " kernel form " << form;
    }
  }
}

// One-pixel and one-line sources in memory that ends at their last pixel.
TEST_F(BackgroundTest, EdgeSourcesStayInsideTheirMemory) {
  std::mt19937 rng(23);
  struct Size {
    int w, h;
  };
  for (const Size& s : {Size{1, 1}, Size{1, 6}, Size{6, 1}, Size{3, 3}}) {
    Surface src(s.w, s.h, s.w, 0, 0);
    model::Randomize(src, rng);
    for (const Size& d : {Size{1, 5}, Size{5, 1}, Size{9, 7}}) {
      for (DWORD mode : {BLT_COPY, BLT_MIX, BLT_MIX_NOT}) {
        for (int writeBack : {0, 1}) {
          Surface dst(12, 10, 12, 0);
          model::Randomize(dst, rng);
          const Surface bk = BackgroundFor(dst, rng);
          // The source rectangle is the last column alone, at full height: for the 3x3 source,
          // column 2 and rows 0 to 2. No destination size here equals such a rectangle, so every
          // case really stretches and is compared with the model.
          const model::StretchArgs a{1,   2,   1 + d.w, 2 + d.h, s.w - 1,      0,
                                     s.w, s.h, mode,    90,      std::nullopt, FIELD_BOTH};
          ASSERT_TRUE(CheckStretch(dst, src, bk, a, writeBack));
        }
      }
    }
  }
}

TEST_F(BackgroundTest, InvisibleFadeAndOtherModes) {
  std::mt19937 rng(31);
  Surface src(6, 6, 6, 0), dst(10, 10, 10, 0);
  model::Randomize(src, rng);
  model::Randomize(dst, rng);
  const Surface bk = BackgroundFor(dst, rng);
  {  // fade 0 with a blend: the background region is copied, the background kept
    Surface d = dst, b = bk;
    TestBuffer buffer(&d.record);
    EXPECT_EQ(buffer.BitBltWithBk(2, 2, &src.record, &b.record, 0, 0, -1, -1, BLT_MIX, 0, nullptr,
                                  FIELD_BOTH, 1),
              1);
    EXPECT_EQ(b.memory, bk.memory);
    // The 6x6 source placed at (2,2) covers 2 to 7 in both directions, so (7,7) shows the
    // background and (8,8) keeps the old destination.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        EXPECT_EQ(d.At(x, y), x >= 2 && x < 8 && y >= 2 && y < 8 ? bk.At(x, y) : dst.At(x, y));
  }
  {  // fade 0 with a copy and write-back clears both
    Surface d = dst, b = bk;
    TestBuffer buffer(&d.record);
    EXPECT_EQ(buffer.BitBltWithBk(2, 2, &src.record, &b.record, 0, 0, -1, -1, BLT_COPY, 0, nullptr,
                                  FIELD_BOTH, 1),
              1);
    // The two checks take opposite corners of the covered square, (2,2) and (7,7).
    EXPECT_EQ(d.At(2, 2), 0u);
    EXPECT_EQ(b.At(7, 7), 0u);
  }
  {  // the stretch with fade 0 and a blend draws nothing, even with write-back
    Surface d = dst, b = bk;
    TestBuffer buffer(&d.record);
    // The 9x9 target differs from the 6x6 source on purpose: a same-sized request would go to the
    // blit, which copies the background at fade 0 instead of drawing nothing.
    EXPECT_EQ(buffer.StretchBltWithBk(0, 0, 9, 9, &src.record, &b.record, 0, 0, -1, -1, BLT_MIX, 0,
                                      nullptr, FIELD_BOTH, 1),
              1);
    EXPECT_EQ(d.memory, dst.memory);
    EXPECT_EQ(b.memory, bk.memory);
  }
  for (DWORD mode : {0u, 4u, 7u}) {  // outside the three modes: nothing drawn, result 1
    // Both calls below work on the same copies, so the comparison after them covers the blit and
    // the stretch together.
    Surface d = dst, b = bk;
    TestBuffer buffer(&d.record);
    EXPECT_EQ(buffer.BitBltWithBk(1, 1, &src.record, &b.record, 0, 0, -1, -1, mode, 200, nullptr,
                                  FIELD_BOTH, 1),
              1);
    EXPECT_EQ(buffer.StretchBltWithBk(0, 0, 9, 9, &src.record, &b.record, 0, 0, -1, -1, mode, 255,
                                      nullptr, FIELD_BOTH, 1),
              1);
    EXPECT_EQ(d.memory, dst.memory);
    EXPECT_EQ(b.memory, bk.memory);
  }
}

TEST_F(BackgroundTest, RefusedRequestsReturnZero) {
  std::mt19937 rng(37);
  Surface src(6, 6, 6, 0), dst(10, 10, 10, 0);
  model::Randomize(src, rng);
  Surface bk = BackgroundFor(dst, rng);
  KQBuffer noPixels;
  TestBuffer buffer(&dst.record);
  // Compared once after all the refused calls below, so none of them may have touched the
  // destination.
  const std::vector<DWORD> before = dst.memory;
  for (KQBuffer* background : {static_cast<KQBuffer*>(nullptr), &noPixels}) {
    EXPECT_EQ(buffer.BitBltWithBk(0, 0, &src.record, background, 0, 0, -1, -1, BLT_COPY, 255,
                                  nullptr, FIELD_BOTH, 0),
              0);
    EXPECT_EQ(buffer.StretchBltWithBk(0, 0, 9, 9, &src.record, background, 0, 0, -1, -1, BLT_COPY,
                                      255, nullptr, FIELD_BOTH, 0),
              0);
  }
  EXPECT_EQ(buffer.BitBltWithBk(0, 0, &noPixels, &bk.record, 0, 0, -1, -1, BLT_COPY, 255, nullptr,
                                FIELD_BOTH, 0),
            0);
  // The only row lies in the other field.
  EXPECT_EQ(buffer.BitBltWithBk(0, 3, &src.record, &bk.record, 0, 0, -1, 1, BLT_COPY, 255, nullptr,
                                FIELD_EVEN, 0),
            0);
  EXPECT_EQ(dst.memory, before);

  // A destination with a size but no pixels, as a failed Create leaves it; the same-sized
  // stretch hands over to _BitBltWithBk.
  const std::vector<DWORD> bkBefore = bk.memory;
  // Only the pixel pointer is cleared; the size stays 10x10, so a check for an empty size would
  // not catch this.
  TestBuffer sized(&dst.record);
  sized.m_pBits = nullptr;
  // Every request must give 0 here, even a stretched blend at fade 0, which returns 1 on a buffer
  // with pixels. The 6x6 target takes the same-sized path and the 9x9 one the real stretch.
  for (DWORD mode : {BLT_COPY, BLT_MIX, BLT_MIX_NOT}) {
    for (int fade : {0, 128, 255}) {
      EXPECT_EQ(sized.BitBltWithBk(0, 0, &src.record, &bk.record, 0, 0, -1, -1, mode, fade,
                                   nullptr, FIELD_BOTH, 1),
                0);
      EXPECT_EQ(sized.StretchBltWithBk(0, 0, 6, 6, &src.record, &bk.record, 0, 0, -1, -1, mode,
                                       fade, nullptr, FIELD_BOTH, 1),
                0);
      EXPECT_EQ(sized.StretchBltWithBk(0, 0, 9, 9, &src.record, &bk.record, 0, 0, -1, -1, mode,
                                       fade, nullptr, FIELD_BOTH, 1),
                0);
    }
  }
  // Write-back was on in all the calls above, so this shows that they were refused before the
  // background was written.
  EXPECT_EQ(bk.memory, bkBefore);
}

}  // namespace
