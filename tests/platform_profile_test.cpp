// Reading INI files with the Windows results.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include "platform_temp_folder.h"

#include <cstdio>
#include <string>

namespace {

class Profile : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    const char* text =
        "; the device\r\n"
        "[SETUP]\r\n"
        "  WaveDeviceName = Headset (USB Audio)   \r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Single='x'\r\n"
        "Unmatched=\"abc\r\n"
        "Empty=\r\n"
        "NoEquals\r\n"
        "Inner=a=b ; not a comment\r\n"
        "wavedevicename=later\r\n"
        "[ setup ]\n"
        "WaveDeviceName=second section\n"
        "[Other]\n"
        "Key=Value";
    FILE* f = std::fopen(Host("Pendrax.Ini").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
    m_file = Lib("Pendrax.Ini");
  }

  std::string Get(const char* section, const char* key, const char* def = "dflt", DWORD size = 128,
                  DWORD* result = nullptr) {
    char out[256];
    const DWORD n = GetPrivateProfileStringA(section, key, def, out, size, m_file);
    if (result) *result = n;
    return std::string(out, n);
  }

  CString m_file;
};

}  // namespace

TEST_F(Profile, Values) {
  struct Case { const char* section; const char* key; const char* want; };
  const Case cases[] = {
      {"SETUP", "WaveDeviceName", "Headset (USB Audio)"},
      {"setup", "WAVEDEVICENAME", "Headset (USB Audio)"},  // names compare case-insensitively
      {"SETUP", "Quoted", "  spaced  "},                    // a quoted value keeps its blanks
      {"SETUP", "Single", "x"},
      {"SETUP", "Unmatched", "\"abc"},
      {"SETUP", "Empty", ""},                               // present but empty: not the default
      {"SETUP", "NoEquals", "dflt"},
      {"SETUP", "Inner", "a=b ; not a comment"},
      {"Other", "Key", "Value"},                            // a last line without a line end
      {"SETUP", "Missing", "dflt"},
      {"Nowhere", "Key", "dflt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key), c.want) << c.section << "/" << c.key;
}

TEST_F(Profile, DefaultsAndTruncation) {
  EXPECT_EQ(Get("SETUP", "Missing", "with blanks   "), "with blanks");
  EXPECT_EQ(Get("SETUP", "Missing", nullptr), "");
  DWORD n = 0;
  EXPECT_EQ(Get("SETUP", "WaveDeviceName", "", 5, &n), "Head");
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Get("SETUP", "WaveDeviceName", "", 1, &n), "");
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(Get("SETUP", "Missing", "abcdef", 4), "abc");
  char out[4] = {'z', 'z', 'z', 'z'};
  EXPECT_EQ(GetPrivateProfileStringA("SETUP", "WaveDeviceName", "", out, 0, m_file), 0u);
  EXPECT_EQ(out[0], 'z');

  char value[32];
  EXPECT_EQ(GetPrivateProfileStringA("SETUP", "WaveDeviceName", "none", value, sizeof value,
                                     Lib("missing.ini")),
            4u);
  EXPECT_STREQ(value, "none");
  EXPECT_EQ(GetPrivateProfileStringA("SETUP", "WaveDeviceName", "none", value, sizeof value, nullptr), 4u);
}

TEST_F(Profile, NameLists) {
  EXPECT_EQ(Get(nullptr, nullptr), std::string("SETUP\0setup\0Other\0", 18));
  EXPECT_EQ(Get("other", nullptr), std::string("Key\0", 4));
  DWORD n = 0;
  const std::string cut = Get(nullptr, nullptr, "", 8, &n);
  EXPECT_EQ(n, 6u);  // size - 2: the list is cut inside its last name
  EXPECT_EQ(cut, std::string("SETUP\0", 6));
  EXPECT_EQ(Get("Nowhere", nullptr), "");
}
