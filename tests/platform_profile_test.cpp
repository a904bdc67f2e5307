// Reading INI files with the Windows results.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include "platform_temp_folder.h"
#include "prompt_call.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Gives each test its own INI file, holding the awkward forms once, and a reader bound to that
// file. Tests may overwrite the file through Host, because Get opens it by name on every call.
class Profile : public TempFolder {
 protected:
  void SetUp() override {
    // The base must run first: Host and Lib below name files in the folder it prepares.
    TempFolder::SetUp();
    // The repeated key and the repeated section in other case and with blanks are there to show
    // that the first match wins. The last line has no line end on purpose of the "Key" case.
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

  // size is what the call is told, and must not exceed the 256 bytes of out. The string is built
  // from the returned count, not up to the first zero, so name lists keep the zeros between their
  // names.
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
  // Blanks around a name or value are dropped, and one matching pair of quotes, single or double,
  // is removed. An unpaired quote stays in the value. A line without "=" defines no key, so asking
  // for it gives the default.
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
  // The default loses its trailing blanks too.
  EXPECT_EQ(Get("SETUP", "Missing", "with blanks   "), "with blanks");
  EXPECT_EQ(Get("SETUP", "Missing", nullptr), "");
  DWORD n = 0;
  // Size 5 holds 4 characters and the terminator, and the result counts the 4. With size 1 only
  // the terminator fits.
  EXPECT_EQ(Get("SETUP", "WaveDeviceName", "", 5, &n), "Head");
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Get("SETUP", "WaveDeviceName", "", 1, &n), "");
  EXPECT_EQ(n, 0u);
  // A default is cut by the same rule as a value: 3 characters in a size of 4.
  EXPECT_EQ(Get("SETUP", "Missing", "abcdef", 4), "abc");
  char out[4] = {'z', 'z', 'z', 'z'};
  // With size 0 there is no room even for a terminator, so the buffer must stay untouched.
  EXPECT_EQ(GetPrivateProfileStringA("SETUP", "WaveDeviceName", "", out, 0, m_file), 0u);
  EXPECT_EQ(out[0], 'z');

  char value[32];
  EXPECT_EQ(GetPrivateProfileStringA("SETUP", "WaveDeviceName", "none", value, sizeof value,
                                     Lib("missing.ini")),
            4u);
  EXPECT_STREQ(value, "none");
  // A null file name acts like a missing file and gives the default, 4 characters long.
  EXPECT_EQ(GetPrivateProfileStringA("SETUP", "WaveDeviceName", "none", value, sizeof value, nullptr), 4u);
}

TEST_F(Profile, NameLists) {
  // Both spellings of the section are listed, in file order. Each name takes 5 characters and a
  // zero, so 3 * 6 = 18; the extra zero that closes the list is not counted.
  EXPECT_EQ(Get(nullptr, nullptr), std::string("SETUP\0setup\0Other\0", 18));
  EXPECT_EQ(Get("other", nullptr), std::string("Key\0", 4));
  DWORD n = 0;
  const std::string cut = Get(nullptr, nullptr, "", 8, &n);
  EXPECT_EQ(n, 6u);  // size - 2: the list is cut inside its last name
  EXPECT_EQ(cut, std::string("SETUP\0", 6));
  // Get passes "dflt" here, but a list for a section that does not exist is empty rather than the
  // default.
  EXPECT_EQ(Get("Nowhere", nullptr), "");
}

namespace {

// The search goes on behind the inserted text. Turning "\n" into "\r\n" would otherwise find the
// new "\n" again and never end. from must not be empty, for the same reason.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// CR, LF and CR LF all end a line: one file written with each (and with them mixed) answers
// every value, key list and section list alike.
TEST_F(Profile, EveryLineEndReadsAlike) {
  const std::string lines = "; comment\n[SETUP]\nWaveDeviceName = Speakers\nEmpty=\n\n[Other]\nKey=Value\nLast=end";
  // The mixed text also forms blank lines from neighbouring ends: "\r\r\n" is a CR and then a CR
  // LF, and "\n\r" is an LF and then a CR. These must not disturb the entries around them.
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"LF", lines},
      {"CR", Replaced(lines, "\n", "\r")},
      {"CR LF", Replaced(lines, "\n", "\r\n")},
      {"mixed", "; comment\r[SETUP]\r\nWaveDeviceName = Speakers\nEmpty=\r\r\n[Other]\rKey=Value\n\rLast=end\r"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    // Replaces the file from SetUp under the same name, in binary mode so the line ends reach the
    // disk unchanged. A reader that kept the earlier text would not see the new one.
    FILE* out = std::fopen(Host("Pendrax.Ini").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(f.text.data(), 1, f.text.size(), out);
    std::fclose(out);
    EXPECT_EQ(Get("SETUP", "WaveDeviceName"), "Speakers");
    EXPECT_EQ(Get("SETUP", "Empty"), "");
    EXPECT_EQ(Get("Other", "Key"), "Value");
    EXPECT_EQ(Get("Other", "Last"), "end");
    // "WaveDeviceName" with its zero takes 15 bytes and "Empty" 6, together 21. A key with an
    // empty value is still listed.
    EXPECT_EQ(Get("SETUP", nullptr), std::string("WaveDeviceName\0Empty\0", 21));
    EXPECT_EQ(Get("Other", nullptr), std::string("Key\0Last\0", 9));
    EXPECT_EQ(Get(nullptr, nullptr), std::string("SETUP\0Other\0", 12));
  }
}

// Only a regular file of at most 1 MiB is read; a pipe, a folder, a device or a larger file
// answers at once as a missing file does (the default, an empty list).
TEST_F(Profile, AnythingButASmallRegularFileAnswersAsMissing) {
  ASSERT_EQ(mkfifo(Host("pipe.ini").c_str(), 0666), 0);
  ASSERT_EQ(mkdir(Host("dir.ini").c_str(), 0777), 0);
  ASSERT_EQ(symlink("/dev/zero", Host("zero.ini").c_str()), 0);
  const std::string head = "[SETUP]\nWaveDeviceName=big\n";
  const size_t limit = 1 << 20;
  for (const auto& [name, size] : {std::pair<const char*, size_t>{"limit.ini", limit}, {"over.ini", limit + 1}}) {
    // The filler is one long comment line; the 3 bytes taken off are "; " and the line end, so the
    // file has exactly the wanted size. The entry stands at the front, so reading just the first 1
    // MiB of the larger file would find "big" and fail the test.
    std::string text = head + "; " + std::string(size - head.size() - 3, 'x') + "\n";
    ASSERT_EQ(text.size(), size);
    FILE* out = std::fopen(Host(name).c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  const struct {
    const char* name;
    const char* value;
  } cases[] = {{"pipe.ini", "dflt"}, {"dir.ini", "dflt"}, {"zero.ini", "dflt"}, {"over.ini", "dflt"}, {"limit.ini", "big"}};
  for (const auto& c : cases) {
    const CString file = Lib(c.name);
    EXPECT_TRUE(ReturnsPromptly([&] {
      char out[64];
      const DWORD n = GetPrivateProfileStringA("SETUP", "WaveDeviceName", "dflt", out, sizeof out, file);
      // Filled with 'z' so that a zero in list[0] proves the call wrote the empty list.
      char list[64] = {'z', 'z'};
      const DWORD listed = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, file);
      const bool missing = std::strcmp(c.value, "dflt") == 0;
      const bool ok = std::string(out, n) == c.value &&
                      (missing ? listed == 0 && list[0] == 0 : std::string(list, listed) == std::string("SETUP\0", 6));
      if (!ok) std::fprintf(stderr, "%s: value \"%.*s\", list of %u bytes\n", c.name, static_cast<int>(n), out, listed);
      return ok;
    })) << c.name;
  }
}
