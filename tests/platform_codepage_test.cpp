// Code-page conversion: the code pages the installation uses, invalid input, output sizes, and
// the per-thread ANSI code page.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Asks for the size with a null buffer, then converts into exactly that much room and expects the
// same count. The length is passed explicitly, so no terminator is added and embedded zeros are
// converted like other bytes. A result of 0 from the sizing call gives an empty vector.
std::vector<WCHAR> ToUnits(UINT cp, const std::string& bytes, DWORD flags = 0) {
  const int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::vector<WCHAR> out(static_cast<size_t>(n));
  if (n > 0) {
    EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  }
  return out;
}

// The reverse of ToUnits, with the same two calls. Both optional arguments go to each call, so the
// flag is reported by the sizing call as well; for UTF-8 they must stay null, since that code page
// refuses them.
std::string ToBytes(UINT cp, const std::vector<WCHAR>& units, const char* def = nullptr,
                    BOOL* usedDefault = nullptr) {
  const int n = WideCharToMultiByte(cp, 0, units.data(), static_cast<int>(units.size()), nullptr, 0,
                                    def, usedDefault);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, 0, units.data(), static_cast<int>(units.size()), &out[0], n, def,
                                  usedDefault),
              n);
  }
  return out;
}

// Plain UTF-8 and UTF-16 encoders of one code point, the reference for the comparison below.
void AppendUtf8(std::string& s, uint32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4 + 6 + 6 bits: 0x20AC gives E2, 82, AC. Surrogate values are not checked
    // here, so the caller must keep them out.
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::vector<WCHAR>& u, uint32_t c) {
  if (c < 0x10000) {
    u.push_back(static_cast<WCHAR>(c));
  } else {
    // Above 0xFFFF the 20 bits left after subtracting 0x10000 are split in halves: 0x1F600 leaves
    // 0xF600, whose upper half 0x3D gives D83D and whose lower half 0x200 gives DE00.
    u.push_back(static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10)));
    u.push_back(static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  }
}

}  // namespace

TEST(CodePage, Gbk936RoundTrip) {
  const std::string song = "\xCB\xCE\xCC\xE5";
  const std::vector<WCHAR> units = ToUnits(936, song);
  // Each pair of bytes is one character, so four bytes become two units.
  EXPECT_EQ(units, (std::vector<WCHAR>{0x5B8B, 0x4F53}));
  EXPECT_EQ(ToBytes(936, units), song);
  // Under code page 1252 the same bytes are four other characters.
  EXPECT_EQ(ToUnits(1252, song), (std::vector<WCHAR>{0x00CB, 0x00CE, 0x00CC, 0x00E5}));
  // CP_ACP follows the thread's code page.
  const UINT previous = KQSetThreadCodePage(936);
  EXPECT_EQ(ToUnits(CP_ACP, song), units);
  // The setting belongs to the thread and would otherwise leak into later tests in the same
  // process; ThreadCodePage expects to start from 1252.
  KQSetThreadCodePage(previous);
}

TEST(CodePage, Western1252KeepsEveryByte) {
  std::string all;
  // Byte 0 is left out, so byte b sits at index b - 1, which explains the subscripts below.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::vector<WCHAR> units = ToUnits(1252, all);
  ASSERT_EQ(units.size(), all.size());
  EXPECT_EQ(units[0x80 - 1], 0x20AC);  // euro sign
  EXPECT_EQ(units[0x81 - 1], 0x0081);  // a byte without a character keeps its value
  EXPECT_EQ(ToBytes(1252, units), all);
  // Those bytes are mapped, not invalid: strict conversion takes them as well.
  EXPECT_EQ(ToUnits(1252, all, MB_ERR_INVALID_CHARS), units);
}

TEST(CodePage, Utf8MatchesReferenceOnRandomText) {
  // A fixed seed makes a failing round repeatable.
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    std::vector<WCHAR> units;
    // At least one character, because a source length of zero is refused by the conversion
    // functions.
    const int count = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) {
      uint32_t c;
      do {
        const uint32_t range[] = {0x80, 0x800, 0x10000, 0x110000};
        // Picks an upper limit first and then a value below it, so that short encodings are
        // common. Drawing evenly from the full range would make about 94% of the characters
        // four-byte ones. Zero and the surrogates are drawn again, as a lone surrogate has no
        // valid UTF-8 form.
        c = rng() % range[rng() % 4];
      } while (c == 0 || (c >= 0xD800 && c <= 0xDFFF));
      AppendUtf8(bytes, c);
      AppendUtf16(units, c);
    }
    ASSERT_EQ(ToUnits(CP_UTF8, bytes), units) << "round " << round;
    ASSERT_EQ(ToBytes(CP_UTF8, units), bytes) << "round " << round;
  }
}

TEST(CodePage, InvalidBytesBecomeReplacements) {
  const WCHAR R = 0xFFFD;
  struct Case { UINT cp; std::string bytes; std::vector<WCHAR> want; };
  // A sequence that was valid until it was cut off yields one replacement, while bytes that can
  // neither start nor continue a sequence yield one each: E2 82 gives one, C0 AF gives two. The
  // first literal is split because b is a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {CP_UTF8, "a\xFF" "b", {'a', R, 'b'}},
      {CP_UTF8, "a\xE2\x82", {'a', R}},                 // incomplete at the end: one replacement
      {CP_UTF8, "\xE2\x82x", {R, 'x'}},
      {CP_UTF8, "\xED\xA0\x80", {R, R, R}},             // an encoded surrogate is not UTF-8
      {CP_UTF8, "\xC0\xAF", {R, R}},                    // overlong
      {CP_UTF8, "\xF4\x90\x80\x80", {R, R, R, R}},      // beyond U+10FFFF
      {936, "\xCB", {R}},                               // lead byte without its trail
      {936, "a\xCB\xCE\xCB", {'a', 0x5B8B, R}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUnits(c.cp, c.bytes), c.want) << c.cp << " " << c.bytes;
    SetLastError(0);
    // The strict flag makes the same input fail outright, and the sizing call already reports it,
    // with no output buffer involved.
    EXPECT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                  nullptr, 0),
              0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  }
}

TEST(CodePage, UnmappableCharactersUseTheDefault) {
  const std::vector<WCHAR> text = {'a', 0x4E2D, 'b'};
  BOOL used = FALSE;
  EXPECT_EQ(ToBytes(1252, text, nullptr, &used), "a?b");
  EXPECT_TRUE(used);
  // The caller's character replaces the question mark that a null default gives.
  EXPECT_EQ(ToBytes(1252, text, "#", &used), "a#b");
  EXPECT_EQ(ToBytes(1252, {'a', 'b'}, nullptr, &used), "ab");
  // The flag was still TRUE from the calls before, so this shows that a conversion needing no
  // default clears it.
  EXPECT_FALSE(used);
  // Unpaired surrogates, and a pair whose character the code page lacks, are one default each.
  EXPECT_EQ(ToBytes(936, {0xD800, 'x', 0xDC00}), "?x?");
  // The pair is the single character U+1F600, so two units become one question mark, not two.
  EXPECT_EQ(ToBytes(1252, {0xD83D, 0xDE00, 'x'}), "?x");
  // UTF-8 can encode every character, so only the unpaired surrogate is replaced, by U+FFFD, which
  // is EF BF BD.
  EXPECT_EQ(ToBytes(CP_UTF8, {'x', 0xD800}), "x\xEF\xBF\xBD");
  // UTF-8 takes no default character, as on Windows.
  SetLastError(0);
  // The flag pointer alone is enough for the refusal, even with a null default character and text
  // that converts without loss.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), 3, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePage, OutputSizes) {
  // -1 converts the terminator too.
  WCHAR units[8];
  // Three characters and the terminator make 4, and the sizing call counts the same as the real
  // one below.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, units, 8), 4);
  EXPECT_EQ(units[3], 0);
  // Too small: nothing is written and the result is 0.
  WCHAR guard[4] = {0x1111, 0x1111, 0x1111, 0x1111};
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abcd", 4, guard, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // All four units are checked, since a partial conversion would have filled the first three
  // before running out of room.
  for (WCHAR g : guard) EXPECT_EQ(g, 0x1111);

  char bytes[4] = {'x', 'x', 'x', 'x'};
  const WCHAR song[] = {0x5B8B, 0x4F53, 0};
  // Two characters of two bytes each and the terminator: 2 + 2 + 1 = 5.
  EXPECT_EQ(WideCharToMultiByte(936, 0, song, -1, nullptr, 0, nullptr, nullptr), 5);
  EXPECT_EQ(WideCharToMultiByte(936, 0, song, 2, bytes, 3, nullptr, nullptr), 0);  // would split a character
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(bytes, 4), "xxxx");
  // Four bytes are exactly enough, because an explicit length of 2 leaves the terminator out.
  EXPECT_EQ(WideCharToMultiByte(936, 0, song, 2, bytes, 4, nullptr, nullptr), 4);
}

TEST(CodePage, BadArguments) {
  WCHAR units[4];
  char bytes[4];
  const WCHAR text[] = {'a', 0};
  // Each call breaks one argument and keeps the others valid: a null source, a zero length, a null
  // output with a nonzero size, a negative output size, an unknown code page.
  const int results[] = {
      MultiByteToWideChar(1252, 0, nullptr, 3, units, 4),
      MultiByteToWideChar(1252, 0, "a", 0, units, 4),
      MultiByteToWideChar(1252, 0, "a", 1, nullptr, 4),
      MultiByteToWideChar(1252, 0, "a", 1, units, -1),
      MultiByteToWideChar(12345, 0, "a", 1, units, 4),
      WideCharToMultiByte(1252, 0, nullptr, 1, bytes, 4, nullptr, nullptr),
      WideCharToMultiByte(1252, 0, text, 0, bytes, 4, nullptr, nullptr),
      WideCharToMultiByte(12345, 0, text, 1, bytes, 4, nullptr, nullptr),
  };
  for (int r : results) EXPECT_EQ(r, 0);
  // Cleared first so that the code checked below can only come from the call after it.
  SetLastError(0);
  MultiByteToWideChar(12345, 0, "a", 1, units, 4);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Any negative source length means "zero-terminated, terminator included", as -1 does: the same
// result, the same units or bytes, in both directions, for sizing calls and real ones.
TEST(CodePage, EveryNegativeSourceLengthMeansZeroTerminated) {
  const struct {
    UINT cp;
    std::string text;
  } texts[] = {{1252, "caf\xE9"}, {936, "\xCB\xCE\xCC\xE5"}, {65001, "\xE2\x82\xAC x"}, {1252, ""}};
  for (const auto& t : texts) {
    // The reference is made with an explicit length that includes the terminator, so it does not
    // depend on the negative lengths under test.
    const std::vector<WCHAR> wide = ToUnits(t.cp, std::string(t.text.c_str(), t.text.size() + 1));
    // INT_MIN is included because it has no positive counterpart: code that negated the length
    // would overflow on it.
    for (int length : {-1, -2, -7, -1000, INT_MIN}) {
      SCOPED_TRACE(testing::Message() << "code page " << t.cp << ", length " << length);
      EXPECT_EQ(MultiByteToWideChar(t.cp, 0, t.text.c_str(), length, nullptr, 0), static_cast<int>(wide.size()));
      // Two spare units hold a marker value. The first one past the result must keep it, which
      // shows that nothing is written beyond the reported count even when there is room.
      std::vector<WCHAR> units(wide.size() + 2, 0x7777);
      ASSERT_EQ(MultiByteToWideChar(t.cp, 0, t.text.c_str(), length, units.data(), static_cast<int>(units.size())),
                static_cast<int>(wide.size()));
      EXPECT_EQ(std::vector<WCHAR>(units.begin(), units.begin() + static_cast<long>(wide.size())), wide);
      EXPECT_EQ(units[wide.size()], 0x7777);

      const std::string bytes(t.text.c_str(), t.text.size() + 1);
      // The sizes differ by direction: the UTF-8 text of three characters is 4 units with its
      // terminator but 3 + 1 + 1 + 1 = 6 bytes.
      EXPECT_EQ(WideCharToMultiByte(t.cp, 0, wide.data(), length, nullptr, 0, nullptr, nullptr),
                static_cast<int>(bytes.size()));
      std::string out(bytes.size() + 2, 'z');
      ASSERT_EQ(WideCharToMultiByte(t.cp, 0, wide.data(), length, &out[0], static_cast<int>(out.size()), nullptr,
                                    nullptr),
                static_cast<int>(bytes.size()));
      EXPECT_EQ(out.substr(0, bytes.size()), bytes);
      EXPECT_EQ(out[bytes.size()], 'z');
    }
  }
}

TEST(CodePage, RandomBytesStayInBounds) {
  std::mt19937 rng(99);
  for (UINT cp : {936u, 1252u, 65001u}) {
    for (int round = 0; round < 300; ++round) {
      std::string bytes(1 + rng() % 24, '\0');
      for (char& b : bytes) b = static_cast<char>(rng());
      const int need = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
      ASSERT_GT(need, 0);
      // None of the three code pages yields more units than bytes: a four-byte UTF-8 sequence
      // gives two units, and an invalid byte gives at most one replacement.
      ASSERT_LE(need, static_cast<int>(bytes.size()));
      // One unit more than the size passed to the call, as a guard against writing past the end.
      std::vector<WCHAR> out(static_cast<size_t>(need) + 1, 0x7777);
      ASSERT_EQ(MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), need), need);
      ASSERT_EQ(out[static_cast<size_t>(need)], 0x7777);
      // The guard is dropped so that only converted units go back.
      out.pop_back();
      const std::string back = ToBytes(cp, out);
      // Only a non-empty result is required: invalid bytes have become replacement characters, so
      // the original bytes need not return.
      ASSERT_FALSE(back.empty());
    }
  }
}

TEST(CodePage, ThreadCodePage) {
  const UINT initial = KQGetThreadCodePage();
  EXPECT_EQ(initial, 1252u);  // the C locale's character set is not UTF-8 or GBK
  EXPECT_EQ(KQSetThreadCodePage(936), initial);
  EXPECT_EQ(KQGetThreadCodePage(), 936u);
  UINT other = 0;
  // Joining before the check makes the other thread's answer complete and visible here.
  std::thread([&] { other = KQGetThreadCodePage(); }).join();
  EXPECT_EQ(other, initial);  // another thread keeps the process default
  EXPECT_EQ(KQSetThreadCodePage(54321), 0u);  // unsupported: nothing changes
  EXPECT_EQ(KQGetThreadCodePage(), 936u);
  // The previous page returned is 936, which confirms again that the refused call changed nothing.
  EXPECT_EQ(KQSetThreadCodePage(CP_UTF8), 936u);
  // CP_ACP drops the thread's own setting instead of being stored as a page, so the thread is back
  // at the process default.
  EXPECT_EQ(KQSetThreadCodePage(CP_ACP), static_cast<UINT>(CP_UTF8));
  EXPECT_EQ(KQGetThreadCodePage(), initial);
}
