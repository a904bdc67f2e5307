// Scale tables, nearest-index tables and the row scalers' worked examples, under every form.
#include <KQCommon/kernels/KQKernels.h>

#include <gtest/gtest.h>

#include "KernelForms.h"

#include <vector>

namespace {

// Allocates at least one word even for a destination of zero or less. The 0xDEADBEEF fill exposes
// entries that were not written.
std::vector<DWORD> Table(int source, int destination, int byteOffsets) {
  std::vector<DWORD> table(destination > 0 ? destination : 1, 0xDEADBEEF);
  CreateBiLinerScaleTable(table.data(), source, destination, byteOffsets);
  return table;
}

// The low half of an entry names the left source pixel, as an index or, with byteOffsets set, as
// index * 4; the high half is the weight of its right neighbour. The entries fit position j *
// (source - 1) / destination, with the fraction times 255 cut down. For 3 to 4, j = 1 gives 0.5,
// so weight 127.
TEST(ScaleTable, WorkedExamples) {
  using V = std::vector<DWORD>;
  EXPECT_EQ(Table(3, 4, 0), (V{0x00000000, 0x007F0000, 0x00000001, 0x007F0001}));
  EXPECT_EQ(Table(3, 4, 1), (V{0x00000000, 0x007F0000, 0x00000004, 0x007F0004}));
  EXPECT_EQ(Table(2, 4, 0), (V{0x00000000, 0x003F0000, 0x007F0000, 0x00BF0000}));
  EXPECT_EQ(Table(4, 3, 0), (V{0x00000000, 0x00000001, 0x00000002}));
  EXPECT_EQ(Table(1, 4, 1), (V{0, 0, 0, 0}));
  // Equal sizes do not give a plain copy: j = 1 lies at 0.75, so pixel 0 gets a neighbour of
  // weight 191.
  EXPECT_EQ(Table(4, 4, 0), (V{0x00000000, 0x00BF0000, 0x007F0001, 0x003F0002}));
  const V wide = Table(720, 1920, 1);
  EXPECT_EQ(V(wide.begin(), wide.begin() + 5),
            (V{0x00000000, 0x005F0000, 0x00BE0000, 0x001F0004, 0x007E0004}));
}

TEST(ScaleTable, CountsThatNameNoEntryWriteNothing) {
  for (auto [source, destination] : {std::pair{4, 0}, {4, -3}, {0, 4}, {-2, 4}}) {
    DWORD table[4] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    CreateBiLinerScaleTable(table, source, destination, 1);
    for (DWORD e : table) EXPECT_EQ(e, 0xDEADBEEFu) << source << " -> " << destination;
  }
}

TEST(StretchTable, WorkedExamplesAndRefusals) {
  using V = std::vector<LONG>;
  // The table belongs to the caller, so it is copied before it is freed. Use this only with sizes
  // that yield a table, since it reads through the pointer unchecked.
  auto get = [](LONG s, LONG d) {
    LONG* t = MTGetStretchTable(s, d);
    V v(t, t + d);
    MTFreeStretchTable(t);
    return v;
  };
  EXPECT_EQ(get(5, 5), (V{0, 1, 2, 3, 4}));
  EXPECT_EQ(get(1, 3), (V{0, 0, 0}));
  EXPECT_EQ(get(4, 8), (V{0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(get(8, 4), (V{0, 2, 4, 6}));
  // Entry j is j * source / destination rounded down: 3 * 3 / 7 gives 1 and 5 * 3 / 7 gives 2.
  EXPECT_EQ(get(3, 7), (V{0, 0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(get(7, 3), (V{0, 2, 4}));
  EXPECT_EQ(MTGetStretchTable(0, 5), nullptr);
  EXPECT_EQ(MTGetStretchTable(5, 0), nullptr);
  EXPECT_EQ(MTGetStretchTable(-5, 5), nullptr);
  EXPECT_EQ(MTGetStretchTable(5, -5), nullptr);
  EXPECT_EQ(MTGetStretchTable(5, 0x40000000), nullptr);  // byte size beyond 32 bits
  MTFreeStretchTable(nullptr);
}

using Scalers = KernelFormTest;
KQ_INSTANTIATE_KERNEL_FORMS(Scalers);

TEST_P(Scalers, Nearest) {
  const DWORD line[3] = {0xFF336699, 0x80112233, 0x01ABCDEF};
  const std::vector<DWORD> table = Table(3, 4, 1);
  DWORD out[4];
  // The weights are ignored: entry 0x007F0004 picks the pixel at byte 4 whole, with no share of
  // its neighbour.
  LinerScalBuf(out, line, table.data(), 4);
  EXPECT_EQ(std::vector<DWORD>(out, out + 4),
            (std::vector<DWORD>{line[0], line[0], line[1], line[1]}));
  // Fade 256 leaves the alpha as it is, while 255 already lowers it: 255 * 255 >> 8 = 254.
  LinerScalBufWithFade(out, line, table.data(), 4, 256);
  EXPECT_EQ(out[0], line[0]);
  EXPECT_EQ(out[2], line[1]);
  struct Case { int fade; DWORD result; };
  for (const Case& c : {Case{128, 0x7F336699}, {255, 0xFE336699}, {1, 0x00336699}}) {
    LinerScalBufWithFade(out, line, table.data(), 1, c.fade);
    EXPECT_EQ(out[0], c.result) << c.fade;
  }
}

// One destination pixel from P0 P1 (upper line) and Q0 Q1 (lower line).
DWORD Bilinear(DWORD p0, DWORD p1, DWORD q0, DWORD q1, DWORD w, DWORD wv, int fade) {
  // With a pitch of 2, q0 lies directly below p0. The single entry has offset 0, and a negative
  // fade selects the scaler without fade.
  const DWORD lines[4] = {p0, p1, q0, q1};
  const DWORD entry = w << 16;
  DWORD out = 0;
  if (fade < 0)
    MMX_BiLinerScalBuf(&out, lines, &entry, 2, 1, wv);
  else
    MMX_BiLinerScalBufWithFade(&out, lines, &entry, 2, 1, wv, fade);
  return out;
}

// The two weights of a pass add up to 255 but the sum is divided by 256, so plain white loses a
// step each time: 255, 254, 253. With vertical weight 200 the two lines are cut down separately,
// 254 * 55 >> 8 = 54 and 254 * 200 >> 8 = 198, giving 252. The fade then scales the alpha alone,
// 252 * 128 >> 8 = 126.
TEST_P(Scalers, BilinearWorkedExamples) {
  EXPECT_EQ(Bilinear(0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 127, 0, -1), 0xFD7D7D7Du);
  EXPECT_EQ(Bilinear(0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0, 0, -1), 0xFD000000u);
  EXPECT_EQ(Bilinear(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 100, 200, -1), 0xFCFCFCFCu);
  EXPECT_EQ(Bilinear(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 100, 200, 128), 0x7EFCFCFCu);
  EXPECT_EQ(Bilinear(0xFF204060, 0xFF204060, 0x80FF0000, 0x80FF0000, 0, 127, -1), 0xBE8D1F2Fu);
}

TEST_P(Scalers, BilinearRowFromTables) {
  // 3 x 2 source stretched to 4 pixels: every destination pixel by the per-byte rule.
  const DWORD source[6] = {0xFF102030, 0x80405060, 0x00FFFFFF, 0xFF000000, 0x40A0B0C0, 0xC0010203};
  const std::vector<DWORD> table = Table(3, 4, 1);
  DWORD out[4];
  MMX_BiLinerScalBuf(out, source, table.data(), 3, 4, 100);
  for (int j = 0; j < 4; ++j) {
    // The offset is in bytes, hence the division by 4. It is at most 4 here, so the right
    // neighbour stays within the three-pixel line.
    const DWORD o = table[j] & 0xFFFF, w = table[j] >> 16;
    EXPECT_EQ(out[j], Bilinear(source[o / 4], source[o / 4 + 1], source[o / 4 + 3],
                               source[o / 4 + 4], w, 100, -1))
        << j;
  }
}

}  // namespace
