// BitBlt (both overloads), _BitBltWithoutLock and BitBltOrig against the plain reference of the
// whole operation, on thousands of random cases, whole blocks compared guard words included.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "blit_reference.h"

using namespace blit_reference;

namespace {

enum class Entry { kBitBlt, kBitBltPoint, kWithoutLock, kOrig };
const Entry kEntries[] = {Entry::kBitBlt, Entry::kBitBltPoint, Entry::kWithoutLock, Entry::kOrig};
const char* Name(Entry e) {
  switch (e) {
    case Entry::kBitBlt: return "BitBlt";
    case Entry::kBitBltPoint: return "BitBlt(POINT*)";
    case Entry::kWithoutLock: return "_BitBltWithoutLock";
    case Entry::kOrig: return "BitBltOrig";
  }
  return "?";
}

// Runs one entry point on `dest`; the POINT overload receives the source rectangle as a RECT
// (null when wholeSource).
int RunEntry(Entry e, Canvas& dest, KQBuffer* source, const Placement& p, DWORD mode, int fade,
        bool wholeSource) {
  // The blit writes through the record's pixel pointer, so its result is found in `dest`
  // afterwards.
  Destination d(dest.record);
  const RECT* clip = p.hasClip ? &p.clip : nullptr;
  const FIELD field = static_cast<FIELD>(p.field);
  switch (e) {
    case Entry::kBitBlt:
      return d.BitBlt(p.x, p.y, source, p.srcLeft, p.srcTop, p.srcRight, p.srcBottom, mode, fade,
                      clip, field);
    case Entry::kBitBltPoint: {
      POINT at{p.x, p.y};
      const RECT r{p.srcLeft, p.srcTop, p.srcRight, p.srcBottom};
      // A null rectangle stands for the whole source. The other entry points have no such form, so
      // the caller puts the source's full edges into `p` for them.
      return d.BitBlt(&at, source, wholeSource ? nullptr : &r, mode, fade, clip, field);
    }
    case Entry::kWithoutLock:
      return d._BitBltWithoutLock(p.x, p.y, source, p.srcLeft, p.srcTop, p.srcRight, p.srcBottom,
                                  mode, fade, clip, field);
    case Entry::kOrig:
      return d.BitBltOrig(p.x, p.y, source, p.srcLeft, p.srcTop, p.srcRight, p.srcBottom, mode,
                          fade, clip, field);
  }
  // Reached only for a value outside the enumeration; -1 differs from the 0 and 1 the blits are
  // expected to return.
  return -1;
}

// Spells out the inputs of a failing case, pitch and flags included, so it can be rebuilt by hand
// without replaying the random sequence.
std::string Describe(const Placement& p, const KQBuffer& dest, const KQBuffer& source,
                     DWORD mode, int fade) {
  std::ostringstream s;
  s << "dest " << p.destWidth << "x" << p.destHeight << " pitch " << dest.m_nPitch << " flags "
    << dest.m_dwFlags << ", source " << source.m_nWidth << "x" << source.m_nHeight << " pitch "
    << source.m_nPitch << (source.m_pBits ? "" : " (no pixels)") << ", at (" << p.x << ", "
    << p.y << "), rect (" << p.srcLeft << ", " << p.srcTop << ", " << p.srcRight << ", "
    << p.srcBottom << ")";
  if (p.hasClip)
    s << ", clip (" << p.clip.left << ", " << p.clip.top << ", " << p.clip.right << ", "
      << p.clip.bottom << ")";
  s << ", field " << p.field << ", mode " << mode << ", fade " << fade;
  return s.str();
}


class Blit : public testing::Test {
 protected:
  // Runs before each test of this fixture, so none depends on another having prepared the table,
  // and the call has to stand being repeated within one process.
  void SetUp() override { InitColorMixTable(); }
};

TEST_F(Blit, EveryEntryPointAgreesWithTheReference) {
  std::mt19937 rng(4);
  const DWORD kModes[] = {BLT_COPY, BLT_MIX, BLT_MIX_NOT, 7};
  // Besides both ends of the faded range, 1 and 254, the list has values outside 0 to 255, which
  // must behave as the reference says rather than wrap.
  const int kFades[] = {0, 1, 128, 254, 255, 300, -5};
  int drawn = 0;
  for (int i = 0; i < 20000; ++i) {
    const int w = 1 + rng() % 12, h = 1 + rng() % 12;
    // The pitch exceeds the width by 0 to 3 pixels, so a row step taken from the width instead of
    // the pitch shows up as a mismatch.
    Canvas dest(w, h, w + rng() % 4, rng() % 2 ? BUFFER_FLAG_MMX : 0u, rng);
    const int sw = rng() % 13, sh = rng() % 13;
    Canvas source(sw, sh, sw + rng() % 4, 0, rng);
    if (rng() % 25 == 0) source.record.m_pBits = nullptr;
    Placement p = RandomPlacement(rng, w, h);
    const bool wholeSource = rng() % 6 == 0;  // the POINT overload's null rectangle
    // Gives the reference and the other three entry points the same full rectangle that the POINT
    // overload takes from its null pointer.
    if (wholeSource) p.srcLeft = p.srcTop = 0, p.srcRight = sw, p.srcBottom = sh;
    const DWORD mode = kModes[rng() % 4];
    const int fade = kFades[rng() % 7];

    // `dest` itself is not drawn on. The reference and each entry point work on fresh copies, so
    // one result cannot influence the next.
    Canvas want(dest);
    const int wantResult = ModelBlit(want, source.record, p, mode, fade);
    drawn += wantResult;
    for (Entry e : kEntries) {
      Canvas got(dest);
      // Copied before the call, so that the check below can tell whether the blit changed the
      // source, padding included.
      const Canvas sourceBefore(source);
      const int result = RunEntry(e, got, &source.record, p, mode, fade, wholeSource);
      ASSERT_EQ(result, wantResult) << Name(e) << ", case " << i << ": "
                                    << Describe(p, dest.record, source.record, mode, fade);
      ASSERT_TRUE(SameBlock(got, want)) << Name(e) << ", case " << i << ": "
                                        << Describe(p, dest.record, source.record, mode, fade);
      ASSERT_TRUE(SameBlock(source, sourceBefore)) << Name(e) << " wrote into the source";
    }
  }
  EXPECT_GT(drawn, 1500);  // enough cases reach the drawing stage
}

// The rows go to the workers from 256 Ki blended or 1 Mi copied or filled pixels on; below, the
// chunks run on the calling thread. Both sides give BitBltOrig's pixels.
TEST_F(Blit, EitherSideOfTheWorkerThresholdMatchesBitBltOrig) {
  std::mt19937 rng(12);
  struct Case {
    const char* what;
    int width, height;
    DWORD mode;
    int fade;
    FIELD field;
  };
  // The heights sit just beside the limits. For blends, 1024 * 255 = 261120 is below 262144 and
  // 1024 * 257 = 263168 is above it. A single field halves the rows, so 514 rows count as 257 and
  // 510 as 255. For copies, 1024 * 1023 and 1024 * 1025 lie on either side of 1048576. If a limit
  // moves, these sizes have to move with it, or both cases of a pair test the same path.
  const Case cases[] = {
      {"blend, below", 1024, 255, BLT_MIX, 255, FIELD_BOTH},
      {"blend, above", 1024, 257, BLT_MIX, 255, FIELD_BOTH},
      {"faded blend behind, above", 1024, 257, BLT_MIX_NOT, 128, FIELD_BOTH},
      {"faded blend of one field, above", 1024, 514, BLT_MIX, 60, FIELD_ODD},
      {"faded blend of one field, below", 1024, 510, BLT_MIX, 60, FIELD_EVEN},
      {"copy, below", 1024, 1023, BLT_COPY, 255, FIELD_BOTH},
      {"copy, above", 1024, 1025, BLT_COPY, 255, FIELD_BOTH},
      {"faded copy, above", 1024, 1025, BLT_COPY, 200, FIELD_BOTH},
      {"clear, above", 1024, 1025, BLT_COPY, 0, FIELD_BOTH},
  };
  for (const Case& c : cases)
    for (DWORD flags : {0u, BUFFER_FLAG_MMX}) {
      SCOPED_TRACE(c.what);
      // Source and destination get different pitches, 1025 and 1027, so mixing up the two row
      // steps cannot go unnoticed.
      Canvas source(c.width, c.height, c.width + 1, 0, rng);
      const Canvas dest(c.width, c.height, c.width + 3, flags, rng);
      Canvas viaLong(dest), viaPoint(dest), serial(dest);
      Destination l(viaLong.record), p(viaPoint.record), s(serial.record);
      POINT at{0, 0};
      EXPECT_EQ(l._BitBltWithoutLock(0, 0, &source.record, 0, 0, -1, -1, c.mode, c.fade, nullptr,
                                     c.field),
                1);
      EXPECT_EQ(p.BitBlt(&at, &source.record, nullptr, c.mode, c.fade, nullptr, c.field), 1);
      EXPECT_EQ(s.BitBltOrig(0, 0, &source.record, 0, 0, -1, -1, c.mode, c.fade, nullptr, c.field),
                1);
      // BitBltOrig serves as the reference at these sizes; the random test above ties it to the
      // per-pixel model on small ones.
      EXPECT_TRUE(SameBlock(viaLong, serial));
      EXPECT_TRUE(SameBlock(viaPoint, serial));
    }
}

TEST_F(Blit, RefusesAMissingSourcePositionOrDestination) {
  std::mt19937 rng(1);
  Canvas dest(4, 4, 4, 0, rng), source(4, 4, 4, 0, rng);
  const Canvas before(dest);
  Destination d(dest.record);
  POINT at{0, 0};
  EXPECT_EQ(d.BitBlt(0, 0, nullptr, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH), 0);
  EXPECT_EQ(d.BitBlt(0, 0, nullptr, 0, 0, -1, -1, BLT_MIX, 255, nullptr, FIELD_BOTH), 0);
  EXPECT_EQ(d.BitBlt(&at, nullptr, nullptr, BLT_MIX, 255, nullptr, FIELD_BOTH), 0);
  EXPECT_EQ(d.BitBlt(nullptr, &source.record, nullptr, BLT_MIX, 255, nullptr, FIELD_BOTH), 0);
  EXPECT_EQ(d.BitBltOrig(0, 0, nullptr, 0, 0, -1, -1, BLT_MIX, 255, nullptr, FIELD_BOTH), 0);
  // One comparison covers the five refused calls: none of them may have written to the destination
  // before returning 0.
  EXPECT_TRUE(SameBlock(dest, before));

  // A destination with a size but no pixels, as a failed Create leaves it.
  Destination sized(dest.record);
  sized.m_pBits = nullptr;
  for (DWORD mode : {BLT_COPY, BLT_MIX}) {
    EXPECT_EQ(sized.BitBlt(0, 0, &source.record, 0, 0, -1, -1, mode, 255, nullptr, FIELD_BOTH), 0);
    EXPECT_EQ(sized.BitBlt(&at, &source.record, nullptr, mode, 255, nullptr, FIELD_BOTH), 0);
    // Fade 0 adds the clearing path for BLT_COPY, which needs no source pixels but still writes to
    // the destination. For BLT_MIX it would draw nothing, and the result must be 0 all the same.
    EXPECT_EQ(sized.BitBltOrig(0, 0, &source.record, 0, 0, -1, -1, mode, 0, nullptr, FIELD_BOTH), 0);
  }
}

// The request of a title layer laid over a frame: BLT_MIX, fade 128, FIELD_ODD, whole layer.
TEST_F(Blit, FadedTitleLayerOverTheOddField) {
  CKQBuffer frame, layer;
  frame.Create(16, 8, BUFFER_FLAG_MMX);
  layer.Create(6, 6, 0);
  frame.ClearAll(0xFF000000, nullptr, FIELD_BOTH);
  layer.ClearAll(0xFF336699, nullptr, FIELD_BOTH);
  POINT at{3, 2};
  // Edges of -1 inside a rectangle mean the full layer here too, just as a null rectangle does.
  const RECT whole{0, 0, -1, -1};
  EXPECT_EQ(frame.BitBlt(&at, &layer, &whole, BLT_MIX, 128, nullptr, FIELD_ODD), 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      // The 6x6 layer at (3, 2) covers columns 3 to 8 and rows 2 to 7; of these rows the odd field
      // takes 3, 5 and 7.
      const bool drawn = x >= 3 && x < 9 && y >= 2 && (y & 1) == 1;
      // Over black, fade 128 leaves slightly less than half of each colour: 0x33 becomes 0x19,
      // 0x66 becomes 0x32 and 0x99 becomes 0x4B, while the top byte stays 0xFF. The index relies
      // on a pitch of 16, equal to the width.
      EXPECT_EQ(frame.m_pBits[y * 16 + x], drawn ? 0xFF19324Bu : 0xFF000000u) << x << ", " << y;
    }
}

TEST_F(Blit, InvisibleFadeClearsCopiesAndDrawsNoBlend) {
  CKQBuffer frame, layer;
  frame.Create(8, 4, 0);
  layer.Create(4, 4, 0);
  frame.ClearAll(0xFF123456, nullptr, FIELD_BOTH);
  layer.ClearAll(0xFFFFFFFF, nullptr, FIELD_BOTH);
  // The result is 1 although no pixel changes, so a return of 1 means the placement was accepted,
  // not that something became visible.
  EXPECT_EQ(frame.BitBlt(0, 0, &layer, 0, 0, -1, -1, BLT_MIX, 0, nullptr, FIELD_BOTH), 1);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(frame.m_pBits[i], 0xFF123456u);
  EXPECT_EQ(frame.BitBlt(2, 0, &layer, 0, 0, -1, -1, BLT_COPY, 0, nullptr, FIELD_BOTH), 1);
  // The copy at x = 2 clears columns 2 to 5 in all four rows. The cleared pixels are 0 in all four
  // bytes, not opaque black, and i % 8 gives the column because the frame is 8 wide.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(frame.m_pBits[i], i % 8 >= 2 && i % 8 < 6 ? 0u : 0xFF123456u);
}

}  // namespace
