// Copies and fills too large for the caches store their rows around them: the same words land as
// through the caches, in every field, whatever the alignment of the rows, and the words beside
// the rows stay.
#include <KQCommon/buffer/KQBuffer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "kernels/StreamingStores.h"

namespace {

constexpr int kWidth = 4096, kHeight = 3456;
constexpr DWORD kUntouched = 0x5A5A5A5Au;
constexpr size_t kWords = size_t{kWidth} * kHeight;

class LargeWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    // The smallest write below stores (kWidth - 8) x (kHeight - 2) / 2 words.
    if (!kq_kernels::StreamsTheDestination(uint64_t{kWidth - 8} * (kHeight - 2) / 2 * 4))
      GTEST_SKIP() << "this processor's last-level cache holds the writes";
    frame.Create(kWidth, kHeight, BUFFER_FLAG_MMX);
    ASSERT_NE(frame.m_pBits, nullptr);
  }
  void Reset() { std::fill(frame.m_pBits, frame.m_pBits + kWords, kUntouched); }
  DWORD At(int x, int y) const { return frame.m_pBits[size_t{unsigned(y)} * kWidth + x]; }
  CKQBuffer frame;
};

bool InField(int y, FIELD field) { return field == FIELD_BOTH || y % 2 == (field == FIELD_ODD); }

TEST_F(LargeWrites, CopyStoresTheSameWords) {
  CKQBuffer source;
  source.Create(kWidth, kHeight, 0);
  ASSERT_NE(source.m_pBits, nullptr);
  for (size_t i = 0; i < kWords; ++i) source.m_pBits[i] = static_cast<DWORD>(i * 2654435761u);
  for (FIELD field : {FIELD_BOTH, FIELD_ODD}) {
    SCOPED_TRACE(field);
    Reset();
    POINT at{3, 1};  // rows start 12 bytes past a vector boundary
    const RECT part{0, 0, kWidth - 8, kHeight - 2};
    ASSERT_EQ(frame.BitBlt(&at, &source, &part, BLT_COPY, 255, nullptr, field), 1);
    size_t wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int sx = x - 3, sy = y - 1;
        const bool drawn =
            sy >= 0 && sy < part.bottom && InField(y, field) && sx >= 0 && sx < part.right;
        wrong +=
            At(x, y) != (drawn ? source.m_pBits[size_t{unsigned(sy)} * kWidth + sx] : kUntouched);
      }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(LargeWrites, ClearAllStoresTheSameWords) {
  Reset();
  frame.ClearAll(0xFF123456u, nullptr, FIELD_BOTH);
  EXPECT_EQ(std::count(frame.m_pBits, frame.m_pBits + kWords, 0xFF123456u), long(kWords));
  for (FIELD field : {FIELD_EVEN, FIELD_ODD}) {
    SCOPED_TRACE(field);
    Reset();
    const RECT r{5, 1, kWidth - 3, kHeight};
    frame.ClearAll(0x80654321u, &r, field);
    size_t wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool filled = y >= r.top && InField(y, field) && x >= r.left && x < r.right;
        wrong += At(x, y) != (filled ? 0x80654321u : kUntouched);
      }
    EXPECT_EQ(wrong, 0u);
  }
}

// Every row of a whole-frame pattern as the pattern of that row alone draws it (which is small).
TEST_F(LargeWrites, ColorBarStoresTheSameWords) {
  CKQBuffer row;
  row.Create(kWidth, 1, BUFFER_FLAG_MMX);
  ASSERT_NE(row.m_pBits, nullptr);
  row.ColorBar(nullptr);
  for (LONG left : {0, 3}) {
    SCOPED_TRACE(left);
    Reset();
    const RECT r{left, 0, kWidth, kHeight};
    frame.ColorBar(&r);
    std::fill(row.m_pBits, row.m_pBits + kWidth, kUntouched);
    const RECT oneRow{left, 0, kWidth, 1};
    row.ColorBar(&oneRow);
    size_t wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      wrong += !std::equal(row.m_pBits, row.m_pBits + kWidth,
                           frame.m_pBits + size_t{unsigned(y)} * kWidth);
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
