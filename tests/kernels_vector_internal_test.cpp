// Every vector form against the reference kernels on random rows: every length from 0 to 70,
// varied alignments (any byte address for three-row outputs), in place, alphas biased to 0, 255
// and between, every fade. A failure names the kernel, the form, the first differing word, both
// values and the inputs at that position.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "KernelForms.h"
#include "kernels/KernelSet.h"
#include "kernels/Kernels.h"

namespace {

using Rng = std::mt19937;

DWORD RandomPixel(Rng& rng, int style) {
  const DWORD colour = rng() & 0x00FFFFFFu;
  DWORD alpha = rng() & 0xFF;
  const unsigned pick = rng() % 10;
  if (style == 0) alpha = pick < 3 ? 0 : pick < 6 ? 255 : alpha;     // biased to the shortcuts
  if (style == 2) alpha = pick < 5 ? 0 : 255;                        // no mixing at all
  if (style == 3) alpha = pick < 4 ? 1 + (rng() % 2) * 253 : alpha;  // 1 and 254 between
  return alpha << 24 | colour;
}

// Rows of one random style, mostly as runs of equal alpha class so that whole vectors of
// transparent or opaque pixels occur.
void FillRow(Rng& rng, DWORD* row, int count) {
  const int style = rng() % 4;
  for (int k = 0; k < count;) {
    int run = 1 + rng() % 24;
    const DWORD first = RandomPixel(rng, style);
    const bool equalAlpha = rng() % 2;
    for (; run > 0 && k < count; --run, ++k)
      row[k] = equalAlpha ? (first & 0xFF000000u) | (rng() & 0x00FFFFFFu) : RandomPixel(rng, style);
  }
}

enum class Kind { kTwoRow, kThreeRow, kRowColour, kWriteBack };

struct Kernel {
  const char* name;
  Kind kind;
  bool faded;
  // rows[0..2], count, fade, colour
  std::function<void(DWORD**, int, int, DWORD)> run;
};

const std::vector<Kernel>& Kernels() {
  static const std::vector<Kernel> kernels = {
      {"MMX_FastMemset", Kind::kRowColour, false,
       [](DWORD** r, int n, int, DWORD c) { MMX_FastMemset(r[0], c, n); }},
      {"MMX_FastMemcpy", Kind::kTwoRow, false,
       [](DWORD** r, int n, int, DWORD) { MMX_FastMemcpy(r[0], r[1], n); }},
      {"StreamMemset", Kind::kRowColour, false,
       [](DWORD** r, int n, int, DWORD c) {
         StreamMemset(r[0], c, n);
         StreamFence();
       }},
      {"StreamMemcpy", Kind::kTwoRow, false,
       [](DWORD** r, int n, int, DWORD) {
         StreamMemcpy(r[0], r[1], n);
         StreamFence();
       }},
      {"MMX_FastMemcpyWithFade", Kind::kTwoRow, true,
       [](DWORD** r, int n, int f, DWORD) { MMX_FastMemcpyWithFade(r[0], r[1], n, f); }},
      {"MMX_ColorMixBuf (3 rows)", Kind::kThreeRow, false,
       [](DWORD** r, int n, int, DWORD) { MMX_ColorMixBuf(r[0], r[1], r[2], n); }},
      {"MMX_ColorMixBufNotAlign", Kind::kThreeRow, false,
       [](DWORD** r, int n, int, DWORD) { MMX_ColorMixBufNotAlign(r[0], r[1], r[2], n); }},
      {"MMX_FadeColorMixBuf", Kind::kThreeRow, true,
       [](DWORD** r, int n, int f, DWORD) { MMX_FadeColorMixBuf(r[0], r[1], r[2], f, n); }},
      {"MMX_FadeColorMixBufNotAlign", Kind::kThreeRow, true,
       [](DWORD** r, int n, int f, DWORD) { MMX_FadeColorMixBufNotAlign(r[0], r[1], r[2], f, n); }},
      {"MMX_ColorMixBuf (2 rows)", Kind::kTwoRow, false,
       [](DWORD** r, int n, int, DWORD) { MMX_ColorMixBuf(r[0], r[1], n); }},
      {"MMX_ColorMixBufWithFade", Kind::kTwoRow, true,
       [](DWORD** r, int n, int f, DWORD) { MMX_ColorMixBufWithFade(r[0], r[1], n, f); }},
      {"MMX_ColorMixBuf_Not", Kind::kTwoRow, false,
       [](DWORD** r, int n, int, DWORD) { MMX_ColorMixBuf_Not(r[0], r[1], n); }},
      {"MMX_ColorMixBufWithFade_Not", Kind::kTwoRow, true,
       [](DWORD** r, int n, int f, DWORD) { MMX_ColorMixBufWithFade_Not(r[0], r[1], n, f); }},
      {"MMX_ColorMixBuf4", Kind::kTwoRow, false,
       [](DWORD** r, int n, int, DWORD) { MMX_ColorMixBuf4(r[0], r[1], n); }},
      {"MMX_MixColorToBK (row first)", Kind::kRowColour, false,
       [](DWORD** r, int n, int, DWORD c) { MMX_MixColorToBK(r[0], c, n); }},
      {"MMX_MixColorToSolidBK", Kind::kRowColour, false,
       [](DWORD** r, int n, int, DWORD c) { MMX_MixColorToSolidBK(r[0], c | 0xFF000000u, n); }},
      {"MMX_MixColorToBK (colour first)", Kind::kRowColour, false,
       [](DWORD** r, int n, int, DWORD c) { MMX_MixColorToBK(c, r[0], n); }},
      {"MMX_ColorMixBufWriteBack", Kind::kWriteBack, false,
       [](DWORD** r, int n, int, DWORD) { MMX_ColorMixBufWriteBack(r[0], r[1], r[2], n); }},
      {"MMX_FadeColorMixBufWriteBack", Kind::kWriteBack, true,
       [](DWORD** r, int n, int f, DWORD) {
         MMX_FadeColorMixBufWriteBack(r[0], r[1], r[2], f, n);
       }},
  };
  return kernels;
}

constexpr int kGuardWords = 16;
constexpr int kMaxLength = 70;

// Three rows with guard words around them; row offsets in bytes from each block's start.
struct Rows {
  std::vector<unsigned char> block[3];
  size_t offset[3] = {};
  DWORD* row[3] = {};
  void Point(int i) { row[i] = reinterpret_cast<DWORD*>(block[i].data() + offset[i]); }
};

struct Case {
  const Kernel* kernel;
  int count;
  int fade;
  DWORD colour;
  int aliasOf2;  // three-row kernels: output is row 0 or row 1 (or -1: its own row)
  bool twoRowInPlace;
};

std::string Words(const Rows& r, int index) {
  std::ostringstream s;
  s << std::hex;
  for (int i = 0; i < 3; ++i) {
    DWORD v;
    std::memcpy(&v, r.block[i].data() + r.offset[i] + 4 * index, 4);
    s << " row" << i << "=0x" << v;
  }
  return s.str();
}

Rows RunCase(const Case& c, const Rows& input, DWORD features) {
  Rows r = input;
  for (int i = 0; i < 3; ++i) r.Point(i);
  if (c.aliasOf2 >= 0) r.row[2] = r.row[c.aliasOf2];
  if (c.twoRowInPlace) r.row[1] = r.row[0];
  KQSetKernelFeatures(features);
  c.kernel->run(r.row, c.count, c.fade, c.colour);
  return r;
}

class VectorKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    InitColorMixTable();
    all_ = KQGetKernelFeatures();
  }
  void TearDown() override { KQSetKernelFeatures(all_); }
  DWORD all_ = 0;
};

TEST_F(VectorKernels, EveryFormMatchesTheReference) {
  const std::vector<DWORD> forms = VectorKernelForms();
  const int outOfRange[] = {256, 300, -5, 65536 + 128, INT32_MIN};
  Rng rng(20261222);
  int failures = 0;
  long cases = 0;
  for (const Kernel& kernel : Kernels()) {
    for (int count = 0; count <= kMaxLength; ++count) {
      for (int variant = 0; variant < 24; ++variant) {
        Case c{&kernel, count, 0, 0, -1, false};
        c.fade = variant == 23 ? outOfRange[rng() % 5] : static_cast<int>(rng() % 256);
        const unsigned pick = rng() % 4;
        c.colour = (rng() & 0x00FFFFFFu) | (pick == 0 ? 0 : pick == 1 ? 0xFF000000u : rng() << 24);
        if (kernel.kind == Kind::kThreeRow && variant % 4 == 1) c.aliasOf2 = 0;
        if (kernel.kind == Kind::kThreeRow && variant % 4 == 2) c.aliasOf2 = 1;
        if (kernel.kind == Kind::kTwoRow && variant % 4 == 1) c.twoRowInPlace = true;

        Rows input;
        for (int i = 0; i < 3; ++i) {
          // Words at any 4-byte offset within 64 bytes, the widest vector (the over mixes start
          // their vectors at its boundaries); three-row outputs at any byte.
          const bool anyByte = i == 2 && kernel.kind == Kind::kThreeRow;
          input.offset[i] = 4 * kGuardWords + (anyByte ? rng() % 32 : 4 * (rng() % 16));
          input.block[i].resize(input.offset[i] + 4 * (kMaxLength + kGuardWords));
          for (auto& byte : input.block[i]) byte = static_cast<unsigned char>(rng());
          std::vector<DWORD> pixels(count);
          FillRow(rng, pixels.data(), count);
          if (count) std::memcpy(input.block[i].data() + input.offset[i], pixels.data(), 4 * count);
        }
        ++cases;
        const Rows expected = RunCase(c, input, 0);
        for (DWORD form : forms) {
          const Rows got = RunCase(c, input, form);
          for (int i = 0; i < 3 && failures < 10; ++i) {
            if (got.block[i] == expected.block[i]) continue;
            size_t byte = 0;
            while (got.block[i][byte] == expected.block[i][byte]) ++byte;
            const long index = (static_cast<long>(byte) - static_cast<long>(input.offset[i])) / 4;
            DWORD want, have;
            std::memcpy(&want, expected.block[i].data() + input.offset[i] + 4 * index, 4);
            std::memcpy(&have, got.block[i].data() + input.offset[i] + 4 * index, 4);
            ADD_FAILURE() << kernel.name << " form " << KernelFormName(form) << " count " << count
                          << " fade " << c.fade << std::hex << " colour 0x" << c.colour << std::dec
                          << " offsets " << input.offset[0] % 32 << "/" << input.offset[1] % 32
                          << "/" << input.offset[2] % 32 << " alias " << c.aliasOf2 << "/"
                          << c.twoRowInPlace << ": row " << i << " word " << index << std::hex
                          << " expected 0x" << want << " got 0x" << have << "; inputs"
                          << Words(input, static_cast<int>(index));
            ++failures;
          }
        }
      }
    }
  }
  EXPECT_GT(cases, 10000);
}

// Every pair of alphas once: the vector forms work the colour-mix entries out rather than read
// them, so each entry of the table is checked through the blend it drives.
TEST_F(VectorKernels, EveryAlphaPairMatchesTheReference) {
  const std::vector<DWORD> forms = VectorKernelForms();
  Rng rng(65536);
  std::vector<DWORD> bottom(65536), top(65536);
  for (DWORD k = 0; k < 65536; ++k) {
    const DWORD pair = (k * 40503u) & 0xFFFF;  // every pair once, mixed within each vector
    bottom[k] = (pair >> 8) << 24 | (rng() & 0xFFFFFF);
    top[k] = (pair & 0xFF) << 24 | (rng() & 0xFFFFFF);
  }
  struct Blend {
    const char* name;
    std::function<void(DWORD*, const DWORD*)> run;
  };
  const Blend blends[] = {
      {"MMX_ColorMixBuf4", [](DWORD* d, const DWORD* s) { MMX_ColorMixBuf4(d, s, 65536); }},
      {"MMX_ColorMixBuf", [](DWORD* d, const DWORD* s) { MMX_ColorMixBuf(d, s, 65536); }},
      {"MMX_ColorMixBuf_Not", [](DWORD* d, const DWORD* s) { MMX_ColorMixBuf_Not(d, s, 65536); }},
  };
  for (const Blend& blend : blends) {
    std::vector<DWORD> expected = bottom;
    KQSetKernelFeatures(0);
    blend.run(expected.data(), top.data());
    for (DWORD form : forms) {
      std::vector<DWORD> got = bottom;
      KQSetKernelFeatures(form);
      blend.run(got.data(), top.data());
      for (DWORD i = 0; i < 65536; ++i) {
        if (got[i] == expected[i]) continue;
        ADD_FAILURE() << blend.name << " form " << KernelFormName(form) << " pixel " << i
                      << std::hex << ": bottom 0x" << bottom[i] << " top 0x" << top[i]
                      << " expected 0x" << expected[i] << " got 0x" << got[i];
        break;
      }
    }
  }
}

// Rows of frame width start their vectors at the destination's vector boundaries: the words
// before the first one and after the last go by a part of a vector, at every word offset of the
// row within the widest vector.
TEST_F(VectorKernels, LongRowsAtEveryOffsetMatchTheReference) {
  const std::vector<DWORD> forms = VectorKernelForms();
  Rng rng(1920);
  for (int count : {1024, 1039, 1920, 2047}) {
    for (int offset = 0; offset < 16; ++offset) {
      // 16 guard words before the row and after it; the row `offset` words past a 64-byte
      // boundary, whatever the allocator's alignment.
      auto row = [offset](std::vector<DWORD>& v) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(v.data());
        return v.data() + (0 - address) / 4 % 16 + 16 + offset;
      };
      const int words = count + 32;
      std::vector<DWORD> bottom(words), top(count + 48);
      FillRow(rng, bottom.data(), words);
      FillRow(rng, top.data(), static_cast<int>(top.size()));
      auto run = [&](DWORD features) {
        std::vector<DWORD> rows(count + 64);
        DWORD* const at = row(rows);
        std::copy(bottom.begin(), bottom.end(), at - 16);
        KQSetKernelFeatures(features);
        MMX_ColorMixBuf(at, row(top), count);
        return std::vector<DWORD>(at - 16, at + count + 16);
      };
      const std::vector<DWORD> expected = run(0);
      for (DWORD form : forms) {
        const std::vector<DWORD> got = run(form);
        const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
        EXPECT_TRUE(differ.first == got.end())
            << KernelFormName(form) << " count " << count << " offset " << offset << " word "
            << (differ.first - got.begin()) - 16 << std::hex << ": expected 0x" << *differ.second
            << " got 0x" << *differ.first;
      }
    }
  }
}

// The host may run with another rounding mode: the table and the vector blends (whose entries
// come from a single-precision division) still give the words of rounding to nearest.
TEST_F(VectorKernels, OtherRoundingModesGiveTheSameWords) {
  std::vector<DWORD> table(lpdwColorMixCalTable, lpdwColorMixCalTable + 65536);
  std::vector<DWORD> bottom(65536), top(65536);
  for (DWORD k = 0; k < 65536; ++k) {
    const DWORD pair = (k * 40503u) & 0xFFFF;
    bottom[k] = (pair >> 8) << 24 | 0x804020;
    top[k] = (pair & 0xFF) << 24 | 0x10E0F0;
  }
  std::vector<DWORD> expected = bottom;
  KQSetKernelFeatures(0);
  MMX_ColorMixBuf4(expected.data(), top.data(), 65536);
  for (int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    ReleaseColorMixTable();
    InitColorMixTable();
    const bool sameTable = std::equal(table.begin(), table.end(), lpdwColorMixCalTable);
    std::string differingForms;
    for (DWORD form : VectorKernelForms()) {
      std::vector<DWORD> got = bottom;
      KQSetKernelFeatures(form);
      MMX_ColorMixBuf4(got.data(), top.data(), 65536);
      if (got != expected) differingForms += " " + KernelFormName(form);
    }
    const int after = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_TRUE(sameTable) << mode;
    EXPECT_EQ(after, mode);
    EXPECT_EQ(differingForms, "") << "rounding " << mode;
  }
}

// The scalers on random sources held in blocks of exactly the pixels the table may name: one
// pixel wide or one line high sources included, whose neighbours of weight 0 must not be read,
// and tables in and out of order.
TEST_F(VectorKernels, ScalersMatchTheReference) {
  const std::vector<DWORD> forms = VectorKernelForms();
  Rng rng(1080);
  int failures = 0;
  for (int count = 1; count <= kMaxLength; ++count) {
    for (int variant = 0; variant < 40; ++variant) {
      const int width = variant % 8 == 0 ? 1 : 1 + static_cast<int>(rng() % 48);
      const int pitch = width + static_cast<int>(rng() % 3);
      const unsigned pick = rng() % 4;
      const DWORD lowerWeight = pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256;
      const int lines = lowerWeight ? 2 : 1;
      const int fade = variant == 39 ? 300 : variant == 38 ? 256 : static_cast<int>(rng() % 256);
      std::vector<DWORD> source(static_cast<size_t>(pitch) * (lines - 1) + width);
      FillRow(rng, source.data(), static_cast<int>(source.size()));
      std::vector<DWORD> table(count);
      CreateBiLinerScaleTable(table.data(), width, count, 1);
      // Tables in any order too: a vector form may not take the first and last entries for the
      // ends of what the row reads.
      if (variant % 5 == 3) std::shuffle(table.begin(), table.end(), rng);
      struct Scaler {
        const char* name;
        std::function<void(DWORD*)> run;
      };
      const Scaler scalers[] = {
          {"LinerScalBuf", [&](DWORD* d) { LinerScalBuf(d, source.data(), table.data(), count); }},
          {"LinerScalBufWithFade",
           [&](DWORD* d) { LinerScalBufWithFade(d, source.data(), table.data(), count, fade); }},
          {"MMX_BiLinerScalBuf",
           [&](DWORD* d) {
             MMX_BiLinerScalBuf(d, source.data(), table.data(), pitch, count, lowerWeight);
           }},
          {"MMX_BiLinerScalBufWithFade",
           [&](DWORD* d) {
             MMX_BiLinerScalBufWithFade(d, source.data(), table.data(), pitch, count, lowerWeight,
                                        fade);
           }},
          {"BiLinerScaleLine",
           [&](DWORD* d) { BiLinerScaleLine(d, source.data(), table.data(), count); }},
      };
      for (const Scaler& scaler : scalers) {
        std::vector<DWORD> expected(count + 1, 0xDEADBEEF), got;
        KQSetKernelFeatures(0);
        scaler.run(expected.data());
        for (DWORD form : forms) {
          got.assign(count + 1, 0xDEADBEEF);
          KQSetKernelFeatures(form);
          scaler.run(got.data());
          for (int j = 0; j <= count && failures < 10; ++j) {
            if (got[j] == expected[j]) continue;
            const DWORD o = (table[j] & 0xFFFF) / 4;
            ADD_FAILURE() << scaler.name << " form " << KernelFormName(form) << " count " << count
                          << " width " << width << " pitch " << pitch << " lower weight "
                          << lowerWeight << " fade " << fade << ": pixel " << j << std::hex
                          << " entry 0x" << table[j] << " expected 0x" << expected[j] << " got 0x"
                          << got[j] << "; upper 0x" << source[o] << " 0x"
                          << (o + 1 < source.size() ? source[o + 1] : 0);
            ++failures;
            break;
          }
        }
      }
    }
  }
}

// The bilinear scaler in its two passes: each line scaled horizontally, then the two lines blended
// (lines at every word alignment, the lower one absent for weight 0), under every form, against
// the reference one-pass scaler on sources of exactly the pixels the table may name.
TEST_F(VectorKernels, BilinearInTwoPassesEqualsTheScaler) {
  const std::vector<DWORD> forms = KernelForms();
  Rng rng(2160);
  int failures = 0;
  for (int count = 1; count <= kMaxLength; ++count) {
    for (int variant = 0; variant < 24; ++variant) {
      const int width = variant % 8 == 0 ? 1 : 1 + static_cast<int>(rng() % 48);
      const int pitch = width + static_cast<int>(rng() % 3);
      const unsigned pick = rng() % 4;
      const DWORD lowerWeight = pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256;
      const int lines = lowerWeight ? 2 : 1;
      const int fade = variant == 23 ? 300 : static_cast<int>(rng() % 256);
      std::vector<DWORD> source(static_cast<size_t>(pitch) * (lines - 1) + width);
      FillRow(rng, source.data(), static_cast<int>(source.size()));
      std::vector<DWORD> table(count);
      CreateBiLinerScaleTable(table.data(), width, count, 1);
      if (variant % 5 == 3) std::shuffle(table.begin(), table.end(), rng);
      for (bool faded : {false, true}) {
        std::vector<DWORD> expected(count);
        KQSetKernelFeatures(0);
        if (faded)
          MMX_BiLinerScalBufWithFade(expected.data(), source.data(), table.data(), pitch, count,
                                     lowerWeight, fade);
        else
          MMX_BiLinerScalBuf(expected.data(), source.data(), table.data(), pitch, count,
                             lowerWeight);
        for (DWORD form : forms) {
          KQSetKernelFeatures(form);
          const int shift = static_cast<int>(rng() % 8);
          std::vector<DWORD> upper(count + shift), lower(count + shift), got(count + shift + 1);
          BiLinerScaleLine(upper.data() + shift, source.data(), table.data(), count);
          if (lines == 2)
            BiLinerScaleLine(lower.data() + shift, source.data() + pitch, table.data(), count);
          const DWORD* lowerLine = lines == 2 ? lower.data() + shift : nullptr;
          got[shift + count] = 0xDEADBEEF;
          if (faded)
            BiLinerBlendLinesWithFade(got.data() + shift, upper.data() + shift, lowerLine, count,
                                      lowerWeight, fade);
          else
            BiLinerBlendLines(got.data() + shift, upper.data() + shift, lowerLine, count,
                              lowerWeight);
          EXPECT_EQ(got[shift + count], 0xDEADBEEF) << "written past the row";
          for (int j = 0; j < count && failures < 10; ++j) {
            if (got[shift + j] == expected[j]) continue;
            ADD_FAILURE() << "form " << KernelFormName(form) << (faded ? " faded " : " ")
                          << "count " << count << " width " << width << " lower weight "
                          << lowerWeight << " fade " << fade << ": pixel " << j << std::hex
                          << " entry 0x" << table[j] << " expected 0x" << expected[j] << " got 0x"
                          << got[shift + j] << " from 0x" << upper[shift + j] << " and 0x"
                          << lower[shift + j];
            ++failures;
            break;
          }
        }
      }
    }
  }
}

// The second pass laid over the destination at once, under every form, against the reference
// second pass into a row of its own followed by the reference MMX_ColorMixBuf: random lines and
// destinations (alphas biased to 0, 255 and between, so that blended pixels come out transparent
// too), every length, the three rows at every word alignment, the lower line absent for weight 0,
// every fade. No word around the destination row may change.
TEST_F(VectorKernels, BlendOverEqualsBlendThenMix) {
  const std::vector<DWORD> forms = KernelForms();
  Rng rng(4320);
  int failures = 0;
  for (int count = 0; count <= kMaxLength; ++count) {
    for (int variant = 0; variant < 24; ++variant) {
      const unsigned pick = rng() % 4;
      const DWORD lowerWeight = (pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256) | (rng() << 8);
      const bool lowerAbsent = (lowerWeight & 0xFFu) == 0 && variant % 2;
      const int fade = static_cast<int>(rng() % 256);
      const int at[3] = {kGuardWords + static_cast<int>(rng() % 8),
                         static_cast<int>(rng() % 8), static_cast<int>(rng() % 8)};
      std::vector<DWORD> destination(count + 2 * kGuardWords + 8), upper(count + 8),
          lower(count + 8);
      for (DWORD& word : destination) word = rng();
      FillRow(rng, destination.data() + at[0], count);
      FillRow(rng, upper.data() + at[1], count);
      FillRow(rng, lower.data() + at[2], count);
      const DWORD* lowerLine = lowerAbsent ? nullptr : lower.data() + at[2];
      for (bool faded : {false, true}) {
        std::vector<DWORD> expected = destination, blended(count);
        KQSetKernelFeatures(0);
        if (faded)
          BiLinerBlendLinesWithFade(blended.data(), upper.data() + at[1], lowerLine, count,
                                    lowerWeight, fade);
        else
          BiLinerBlendLines(blended.data(), upper.data() + at[1], lowerLine, count, lowerWeight);
        MMX_ColorMixBuf(expected.data() + at[0], blended.data(), count);
        for (DWORD form : forms) {
          std::vector<DWORD> got = destination;
          KQSetKernelFeatures(form);
          if (faded)
            BiLinerBlendLinesWithFadeOver(got.data() + at[0], upper.data() + at[1], lowerLine,
                                          count, lowerWeight, fade);
          else
            BiLinerBlendLinesOver(got.data() + at[0], upper.data() + at[1], lowerLine, count,
                                  lowerWeight);
          if (got == expected || ++failures > 10) continue;
          const int j = static_cast<int>(
              std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin());
          const int k = j - at[0];
          std::ostringstream lines;
          if (k >= 0 && k < count)
            lines << std::hex << " and lines 0x" << upper[at[1] + k] << " / 0x" << lower[at[2] + k];
          else
            lines << " (outside the row)";
          ADD_FAILURE() << "form " << KernelFormName(form) << (faded ? " faded " : " ") << "count "
                        << count << " lower weight " << (lowerWeight & 0xFFu) << " fade " << fade
                        << " alignments " << at[0] % 8 << "/" << at[1] << "/" << at[2]
                        << ": pixel " << k << std::hex << " expected 0x" << expected[j]
                        << " got 0x" << got[j] << " from destination 0x" << destination[j]
                        << lines.str();
        }
      }
    }
  }
}

// The bilinear scalers (and their first pass alone) over every horizontal weight (255 too, which no
// built table holds), every vertical weight and every fade from 1 to 256, each channel of each line
// taking every pair of pixel and neighbour values with every horizontal weight. Two table layouts:
// a pair per destination pixel (groups spread over 16 source pixels) and one pair shared by two
// destination pixels (groups within eight source pixels), so that every way a vector form reads its
// pixels meets every weight.
TEST_F(VectorKernels, BilinearScalersExactOverEveryWeight) {
  const std::vector<DWORD> forms = VectorKernelForms();
  // 65,536 pairs of byte values a channel, four channels a pixel pair: 16,384 pairs, in two
  // sources of 8,192 so that the byte offsets fit the table's 16 bits. The lower line takes the
  // pairs in another order.
  constexpr int kPairs = 8192, kLine = 2 * kPairs;
  std::vector<DWORD> sources[2];
  for (int half = 0; half < 2; ++half) {
    sources[half].assign(2 * kLine, 0);
    for (int line = 0; line < 2; ++line) {
      for (int m = 0; m < kPairs; ++m) {
        DWORD pixel = 0, neighbour = 0;
        for (int c = 0; c < 4; ++c) {
          DWORD pair = static_cast<DWORD>((half * kPairs + m) * 4 + c);
          if (line) pair = (pair * 40503u) & 0xFFFFu;  // odd factor: a permutation
          pixel |= (pair & 0xFFu) << (8 * c);
          neighbour |= (pair >> 8) << (8 * c);
        }
        sources[half][line * kLine + 2 * m] = pixel;
        sources[half][line * kLine + 2 * m + 1] = neighbour;
      }
    }
  }
  std::vector<DWORD> table, expected, got;
  int failures = 0;
  for (int layout = 0; layout < 2; ++layout) {
    const bool shared = layout == 1;
    const int count = shared ? kLine : kPairs;
    table.resize(count);
    for (DWORD w0 = 0; w0 < 256; ++w0) {
      for (int j = 0; j < count; ++j)
        table[j] = static_cast<DWORD>(shared ? (j / 2) * 8 : j * 8) | ((w0 + j) & 0xFFu) << 16;
      const DWORD lowerWeights[] = {0, 255, w0, (w0 * 97 + 13) & 0xFFu};
      for (DWORD wv : lowerWeights) {
        const int fade = wv == lowerWeights[3] ? static_cast<int>(w0) + 1 : -1;
        for (const std::vector<DWORD>& source : sources) {
          auto run = [&](DWORD features, std::vector<DWORD>& out) {
            KQSetKernelFeatures(features);
            out.assign(count, 0);
            if (fade < 0)
              MMX_BiLinerScalBuf(out.data(), source.data(), table.data(), kLine, count, wv);
            else
              MMX_BiLinerScalBufWithFade(out.data(), source.data(), table.data(), kLine, count, wv,
                                         fade);
          };
          run(0, expected);
          if (wv == 0) {  // the first pass alone, once a table
            KQSetKernelFeatures(0);
            std::vector<DWORD> line(count), lineGot(count);
            BiLinerScaleLine(line.data(), source.data(), table.data(), count);
            for (DWORD form : forms) {
              KQSetKernelFeatures(form);
              BiLinerScaleLine(lineGot.data(), source.data(), table.data(), count);
              if (lineGot != line && ++failures <= 10)
                ADD_FAILURE() << "BiLinerScaleLine form " << KernelFormName(form) << " layout "
                              << layout << " w0 " << w0;
            }
          }
          for (DWORD form : forms) {
            run(form, got);
            if (got == expected || ++failures > 10) continue;
            const int j = static_cast<int>(
                std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin());
            ADD_FAILURE() << "form " << KernelFormName(form) << " layout " << layout << " w0 " << w0
                          << " wv " << wv << " fade " << fade << ": pixel " << j << std::hex
                          << " entry 0x" << table[j] << " expected 0x" << expected[j] << " got 0x"
                          << got[j];
          }
        }
      }
    }
  }
}

// A destination on a read-only page: the kernels must not store a pixel that their rules leave
// unchanged, not even within a vector whose other pixels change.
class ReadOnlyTail : public VectorKernels {
 protected:
  void SetUp() override {
    VectorKernels::SetUp();
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    memory_ = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory_, MAP_FAILED);
  }
  void TearDown() override {
    munmap(memory_, 2 * page_);
    VectorKernels::TearDown();
  }
  // `written` pixels end the first page, `kept` pixels start the read-only second one.
  DWORD* Row(int written) {
    return reinterpret_cast<DWORD*>(static_cast<unsigned char*>(memory_) + page_) - written;
  }
  void Protect() {
    ASSERT_EQ(mprotect(static_cast<unsigned char*>(memory_) + page_, page_, PROT_READ), 0);
  }
  void Unprotect() {
    mprotect(static_cast<unsigned char*>(memory_) + page_, page_, PROT_READ | PROT_WRITE);
  }
  size_t page_ = 0;
  void* memory_ = nullptr;
};

TEST_F(ReadOnlyTail, UnchangedPixelsAreNotStored) {
  struct Rule {
    const char* name;
    DWORD destination, source;          // a written pixel's inputs
    DWORD keptDestination, keptSource;  // an unchanged pixel's inputs
    std::function<void(DWORD*, const DWORD*, int)> run;
  };
  const Rule rules[] = {
      {"MMX_ColorMixBuf transparent source", 0x80102030, 0x80405060, 0x80102030, 0x00FFFFFF,
       [](DWORD* d, const DWORD* s, int n) { MMX_ColorMixBuf(d, s, n); }},
      {"MMX_ColorMixBufWithFade faded to 0", 0x80102030, 0xFF405060, 0x80102030, 0x01FFFFFF,
       [](DWORD* d, const DWORD* s, int n) { MMX_ColorMixBufWithFade(d, s, n, 128); }},
      {"MMX_ColorMixBuf_Not opaque destination", 0x80102030, 0x80405060, 0xFF102030, 0x80405060,
       [](DWORD* d, const DWORD* s, int n) { MMX_ColorMixBuf_Not(d, s, n); }},
      {"MMX_ColorMixBufWithFade_Not opaque destination", 0x80102030, 0xFF405060, 0xFF102030,
       0xFF405060,
       [](DWORD* d, const DWORD* s, int n) { MMX_ColorMixBufWithFade_Not(d, s, n, 128); }},
      {"MMX_MixColorToBK opaque pixel", 0x80102030, 0, 0xFF102030, 0,
       [](DWORD* d, const DWORD*, int n) { MMX_MixColorToBK(d, 0x80FFFFFFu, n); }},
      {"MMX_MixColorToSolidBK opaque pixel", 0x80102030, 0, 0xFF102030, 0,
       [](DWORD* d, const DWORD*, int n) { MMX_MixColorToSolidBK(d, 0xFFFFFFFFu, n); }},
      {"BiLinerBlendLinesOver transparent blend", 0x80102030, 0x80405060, 0x80102030, 0x00FFFFFF,
       [](DWORD* d, const DWORD* s, int n) { BiLinerBlendLinesOver(d, s, nullptr, n, 0); }},
      {"BiLinerBlendLinesWithFadeOver faded to 0", 0x80102030, 0xFF405060, 0x80102030, 0x02FFFFFF,
       [](DWORD* d, const DWORD* s, int n) {
         BiLinerBlendLinesWithFadeOver(d, s, nullptr, n, 0, 128);
       }},
      {"MMX_ColorMixBufWriteBack background", 0x80102030, 0x80405060, 0x80102030, 0x00FFFFFF,
       [](DWORD* b, const DWORD* s, int n) {
         std::vector<DWORD> out(n);
         MMX_ColorMixBufWriteBack(b, s, out.data(), n);
       }},
  };
  const std::vector<DWORD> forms = KernelForms();
  for (const Rule& rule : rules) {
    for (DWORD form : forms) {
      for (int written = 0; written <= 9; ++written) {
        const int kept = 19 - written;
        Unprotect();
        DWORD* row = Row(written);
        std::vector<DWORD> source(written + kept);
        for (int k = 0; k < written + kept; ++k) {
          row[k] = k < written ? rule.destination : rule.keptDestination;
          source[k] = k < written ? rule.source : rule.keptSource;
        }
        Protect();
        KQSetKernelFeatures(form);
        rule.run(row, source.data(), written + kept);  // a store to the second page faults
        SCOPED_TRACE(rule.name);
        for (int k = 0; k < written; ++k)
          EXPECT_NE(row[k], rule.destination) << KernelFormName(form) << " " << k;
      }
    }
  }
}

#if defined(__x86_64__)
// The masked store is taken on Intel processors and on AMD ones from family 1Ah, whose family is
// the base family plus the extended one (CPUID leaf 1, EAX bits 8-11 and 20-27).
TEST(KernelDispatch, MaskedStoreOnIntelAndOnAmdFromFamily1Ah) {
  using kq_kernels::ProcessorMaker;
  const struct {
    ProcessorMaker maker;
    unsigned leaf1Eax;
    bool fast;
    const char* processor;
  } cases[] = {
      {ProcessorMaker::kIntel, 0x000506E3u, true, "Intel family 6"},
      {ProcessorMaker::kAmd, 0x00000F48u, false, "AMD family 0Fh"},
      {ProcessorMaker::kAmd, 0x00830F10u, false, "AMD family 17h (Zen 2)"},
      {ProcessorMaker::kAmd, 0x00A20F10u, false, "AMD family 19h (Zen 3)"},
      {ProcessorMaker::kAmd, 0x00A10F11u, false, "AMD family 19h (Zen 4)"},
      {ProcessorMaker::kAmd, 0x00B00F21u, true, "AMD family 1Ah (Zen 5)"},
      {ProcessorMaker::kAmd, 0x00C00F00u, true, "AMD family 1Bh"},
      {ProcessorMaker::kOther, 0x00B00F21u, false, "another maker"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kq_kernels::MaskedStoreIsFast(c.maker, c.leaf1Eax), c.fast) << c.processor;
}
#endif

}  // namespace
