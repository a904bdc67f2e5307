// The process default code page follows the character set of the host's C locale.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <clocale>

TEST(CodePageLocale, Utf8LocaleGivesUtf8) {
  if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  EXPECT_EQ(KQGetThreadCodePage(), static_cast<UINT>(CP_UTF8));
  const WCHAR euro[] = {0x20AC};
  EXPECT_EQ(CString(euro, 1), "\xE2\x82\xAC");
}
