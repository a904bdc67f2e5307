// Equal for the plug-in parameter records: assignment with an own copy of a kind-13 text.
#include <KQCommon/attributes/KQPlugParam.h>
#include <KQCommon/platform/Memory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

char* NewText(const char* text, DWORD size) {
  char* block = KQAllocArray<char>(size);
  std::memset(block, 0, size);
  std::memcpy(block, text, std::strlen(text) + 1);
  return block;
}

PLG_PARAM_DATA TextValue(const char* text, DWORD size) {
  PLG_PARAM_DATA d{};
  d.nKind = 13;
  d.nValueA = 1;
  d.nValueB = 2;
  d.nTextSize = size;
  d.pText = NewText(text, size);
  return d;
}

void Release(PLG_PARAM_DATA& d) {
  if (d.nKind == 13) KQFreeArray(d.pText);
  d.pText = nullptr;
}

PLG_PARAM_DESCRIBE FilledDescribe(BYTE fill) {
  PLG_PARAM_DESCRIBE d;
  std::memset(&d, fill, sizeof d);
  return d;
}

TEST(PlugParamDescribe, CopiesTheWordsTheKindUses) {
  const struct {
    LONG kind;
    int words;
  } cases[] = {{10, 3}, {11, 3}, {12, 6}, {13, 1}, {14, 1}, {15, 2}, {16, 4}, {9, 0}, {17, 0}, {-1, 0}};
  for (const auto& c : cases) {
    PLG_PARAM_DESCRIBE src{};
    std::strcpy(src.szName, "Opacity");
    src.nKind = c.kind;
    src.nValueA = 0xA0A0A0A0;
    for (int i = 0; i < 6; ++i) src.dwParam[i] = 100 + i;
    PLG_PARAM_DESCRIBE dst = FilledDescribe(0xEE);
    Equal(dst, src);
    EXPECT_STREQ(dst.szName, "Opacity");
    EXPECT_EQ(static_cast<BYTE>(dst.szName[8]), 0xEE);  // copied up to the terminator only
    EXPECT_EQ(dst.nKind, c.kind);
    EXPECT_EQ(dst.nValueA, 0xA0A0A0A0u);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(dst.dwParam[i], i < c.words ? 100u + i : 0xEEEEEEEEu) << "kind " << c.kind << " word " << i;
    }
  }
}

TEST(PlugParamDescribe, UnterminatedNameAndSelfCopy) {
  PLG_PARAM_DESCRIBE src = FilledDescribe('n');
  src.nKind = 12;
  PLG_PARAM_DESCRIBE dst{};
  Equal(dst, src);
  EXPECT_EQ(std::string(dst.szName), std::string(63, 'n'));

  PLG_PARAM_DESCRIBE self{};
  std::strcpy(self.szName, "Self");
  self.nKind = 16;
  self.dwParam[3] = 9;
  const PLG_PARAM_DESCRIBE before = self;
  Equal(self, self);
  EXPECT_EQ(std::memcmp(&self, &before, sizeof self), 0);
}

TEST(PlugParamData, ValueShapesByKind) {
  PLG_PARAM_DATA src{};
  src.nValueA = 7;
  src.nValueB = 8;
  src.dwQuad[0] = 0x11111111;
  src.dwQuad[1] = 0x22222222;
  src.dwQuad[2] = 0x33333333;
  src.dwQuad[3] = 0x44444444;
  const struct {
    LONG kind;
    size_t bytes;  // value bytes copied from the start of the value
  } cases[] = {{10, 4}, {14, 4}, {11, 4}, {12, 8}, {16, 16}, {9, 0}, {17, 0}, {0, 0}};
  for (const auto& c : cases) {
    src.nKind = c.kind;
    PLG_PARAM_DATA dst;
    std::memset(&dst, 0xCD, sizeof dst);
    dst.nKind = 0;
    Equal(dst, src);
    EXPECT_EQ(dst.nKind, c.kind);
    EXPECT_EQ(dst.nValueA, 7u);
    EXPECT_EQ(dst.nValueB, 8u);
    const BYTE* got = reinterpret_cast<const BYTE*>(dst.dwQuad);
    const BYTE* want = reinterpret_cast<const BYTE*>(src.dwQuad);
    for (size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(got[i], i < c.bytes ? want[i] : 0xCD) << "kind " << c.kind << " byte " << i;
    }
  }

  // A double arrives bit for bit, negative zero and NaN payloads too.
  for (uint64_t bits : {0x8000000000000000ull, 0x3FD5555555555555ull, 0x7FF8000000012345ull, 0x0000000000000001ull}) {
    src.nKind = 12;
    std::memcpy(&src.dDouble, &bits, 8);
    PLG_PARAM_DATA dst{};
    Equal(dst, src);
    uint64_t got;
    std::memcpy(&got, &dst.dDouble, 8);
    EXPECT_EQ(got, bits);
  }
}

TEST(PlugParamData, PointerIsShared) {
  int object = 5;
  PLG_PARAM_DATA src{};
  src.nKind = 15;
  src.nPtrValue = 0xFEEDu;
  src.pPointer = &object;
  PLG_PARAM_DATA dst{};
  Equal(dst, src);
  EXPECT_EQ(dst.pPointer, &object);
  EXPECT_EQ(dst.nPtrValue, 0xFEEDu);
}

TEST(PlugParamData, TextIsCopiedNotShared) {
  PLG_PARAM_DATA src = TextValue("Hello", 16);
  PLG_PARAM_DATA dst{};
  Equal(dst, src);
  ASSERT_NE(dst.pText, nullptr);
  EXPECT_NE(dst.pText, src.pText);
  EXPECT_EQ(dst.nTextSize, 16u);
  EXPECT_STREQ(dst.pText, "Hello");
  src.pText[0] = 'J';
  EXPECT_STREQ(dst.pText, "Hello");
  Release(src);
  EXPECT_STREQ(dst.pText, "Hello");  // still valid: AddressSanitizer reads it

  // Copying a text over a text releases the old block (LeakSanitizer checks).
  PLG_PARAM_DATA other = TextValue("Second value", 13);
  Equal(dst, other);
  EXPECT_STREQ(dst.pText, "Second value");
  EXPECT_EQ(dst.nTextSize, 13u);
  Release(other);

  // Copying onto itself leaves the text intact.
  char* const block = dst.pText;
  Equal(dst, dst);
  EXPECT_EQ(dst.pText, block);
  EXPECT_STREQ(dst.pText, "Second value");

  // A non-text kind over a record that owns a text releases it and drops the pointer.
  PLG_PARAM_DATA number{};
  number.nKind = 9;
  Equal(dst, number);
  EXPECT_EQ(dst.nKind, 9);
  EXPECT_EQ(dst.pText, nullptr);
  EXPECT_EQ(dst.nTextSize, 0u);
}

TEST(PlugParamData, OddTextSources) {
  const struct {
    const char* text;  // null: no block
    DWORD size;
    DWORD blockBytes;  // the size the block is declared with
    std::string expected;
    DWORD expectedSize;
  } cases[] = {
      {"abcdefgh", 4, 9, "abc", 4},  // longer than nTextSize: cut, terminated
      {nullptr, 8, 0, "", 8},        // no text: an empty one
      {"xyz", 0, 4, "", 1},          // no room declared: one byte for the terminator
      {"exact", 6, 6, "exact", 6},
  };
  for (const auto& c : cases) {
    PLG_PARAM_DATA src{};
    src.nKind = 13;
    src.nTextSize = c.size;
    src.pText = c.text ? NewText(c.text, c.blockBytes) : nullptr;
    PLG_PARAM_DATA dst{};
    Equal(dst, src);
    ASSERT_NE(dst.pText, nullptr);
    EXPECT_EQ(std::string(dst.pText), c.expected);
    EXPECT_EQ(dst.nTextSize, c.expectedSize);
    Release(src);
    Release(dst);
  }

  // Two records that share one block after a byte-wise copy: the block stays with src.
  PLG_PARAM_DATA src = TextValue("shared", 7);
  PLG_PARAM_DATA dst = src;
  Equal(dst, src);
  EXPECT_NE(dst.pText, src.pText);
  EXPECT_STREQ(src.pText, "shared");
  EXPECT_STREQ(dst.pText, "shared");
  Release(src);
  Release(dst);
}

}  // namespace
