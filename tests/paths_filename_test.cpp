// File-name utilities and KQCreateDirectory, the latter against a real temporary directory.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct SplitCase {
  const char* path;
  const char* name;
  const char* folder;
  const char* ext;
  const char* nameNoExt;
};

TEST(PathsFileName, SplitsOnTheLastBackslashThenSlash) {
  const SplitCase cases[] = {
      {"D:\\show\\title.tpl", "title.tpl", "D:\\show\\", "tpl", "title"},
      {"title.tpl", "title.tpl", "", "tpl", "title"},
      {"D:\\show\\", "", "D:\\show\\", "", ""},
      {"D:\\show\\title", "title", "D:\\show\\", "", "title"},
      // A backslash anywhere wins over any forward slash.
      {"a/b\\c/d", "c/d", "a/b\\", "", "c/d"},
      {"a/b/c.txt", "c.txt", "a/b/", "txt", "c"},
      {"archive.tar.gz", "archive.tar.gz", "", "gz", "archive"},
      {"D:\\clips\\intro.final.avi", "intro.final.avi", "D:\\clips\\", "avi", "intro"},
      {"name.", "name.", "", "", "name"},
      {".hidden", ".hidden", "", "hidden", ""},
      // The extension is taken from the last dot anywhere, even inside a folder name.
      {"D:\\old.files\\readme", "readme", "D:\\old.files\\", "files\\readme", "readme"},
      {"\\\\server\\share", "share", "\\\\server\\", "", "share"},
      {"", "", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(KQGetFileName(c.path), c.name);
    EXPECT_STREQ(KQGetFilePath(c.path), c.folder);
    EXPECT_STREQ(KQGetFileExt(c.path), c.ext);
    EXPECT_STREQ(KQGetFileNameNoExt(c.path), c.nameNoExt);
  }
}

TEST(PathsFileName, NullIsAnEmptyPath) {
  EXPECT_STREQ(KQGetFileName(nullptr), "");
  EXPECT_STREQ(KQGetFilePath(nullptr), "");
  EXPECT_STREQ(KQGetFileExt(nullptr), "");
  EXPECT_STREQ(KQGetFileNameNoExt(nullptr), "");
}

// A fresh host directory and its library text.
class PathsCreateDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kqpaths-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    host_ = pattern;
    text_ = KQLibraryPath(host_.c_str()).GetString();
  }
  void TearDown() override {
    KQSetDriveMapping('D', nullptr);
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(host_, ignored);
  }
  // Library text of a place under the temporary directory: rest uses backslashes.
  std::string Text(const std::string& rest) const { return text_ + "\\" + rest; }
  bool Exists(const std::string& relative) const { return fs::is_directory(host_ / relative); }

  fs::path host_;
  std::string text_;
};

TEST_F(PathsCreateDirectory, CreatesEveryMissingLevel) {
  EXPECT_EQ(KQCreateDirectory(Text("a\\b\\c").c_str(), 0), 1);
  EXPECT_TRUE(Exists("a/b/c"));
  // Dots belong to folder names.
  EXPECT_EQ(KQCreateDirectory(Text("v1.0\\x.y").c_str(), 0), 1);
  EXPECT_TRUE(Exists("v1.0/x.y"));
  // Existing levels are passed over.
  EXPECT_EQ(KQCreateDirectory(Text("a\\b\\d").c_str(), 0), 1);
  EXPECT_TRUE(Exists("a/b/d"));
}

TEST_F(PathsCreateDirectory, TrailingBackslashEndsWithTheWholePath) {
  EXPECT_EQ(KQCreateDirectory(Text("p\\q\\").c_str(), 0), 1);
  EXPECT_TRUE(Exists("p/q"));
}

TEST_F(PathsCreateDirectory, DoubledBackslashSkipsTheLevelsBeforeIt) {
  // The levels up to the doubled backslash are not tried, so a missing one stays missing and
  // nothing beneath it can be made.
  EXPECT_EQ(KQCreateDirectory(Text("m\\\\n\\o").c_str(), 0), 1);
  EXPECT_FALSE(Exists("m"));
  // With the level before it present, the rest is created (the host reads "//" as "/").
  ASSERT_TRUE(fs::create_directory(host_ / "e"));
  EXPECT_EQ(KQCreateDirectory(Text("e\\\\f\\g").c_str(), 0), 1);
  EXPECT_TRUE(Exists("e/f/g"));
}

TEST_F(PathsCreateDirectory, ForwardSlashIsNoLevelSeparator) {
  EXPECT_EQ(KQCreateDirectory(Text("f/g\\h").c_str(), 0), 1);
  EXPECT_FALSE(Exists("f"));
}

TEST_F(PathsCreateDirectory, StartPositionLimitsTheLevelsTried) {
  const std::string path = Text("s\\t");
  // From behind "s\" only the whole path is tried, and it cannot be made without s.
  EXPECT_EQ(KQCreateDirectory(path.c_str(), static_cast<int>(path.size()) - 1), 0);
  EXPECT_FALSE(Exists("s"));
  // From just behind the temporary directory both levels are tried.
  EXPECT_EQ(KQCreateDirectory(path.c_str(), static_cast<int>(text_.size()) + 1), 1);
  EXPECT_TRUE(Exists("s/t"));
  // A negative start counts from the beginning; a start past the end tries the whole path.
  EXPECT_EQ(KQCreateDirectory(Text("u\\v").c_str(), -5), 1);
  EXPECT_TRUE(Exists("u/v"));
  EXPECT_EQ(KQCreateDirectory(Text("w").c_str(), 100000), 0);
  EXPECT_TRUE(Exists("w"));
}

TEST_F(PathsCreateDirectory, NameWithoutBackslashIsRelativeToTheCurrentDirectory) {
  fs::current_path(host_);
  EXPECT_EQ(KQCreateDirectory("relative", 0), 0);
  EXPECT_TRUE(Exists("relative"));
}

TEST_F(PathsCreateDirectory, DriveGoesThroughTheDriveMap) {
  ASSERT_TRUE(KQSetDriveMapping('D', host_.c_str()));
  EXPECT_EQ(KQCreateDirectory("D:\\a\\b", 0), 1);
  EXPECT_TRUE(Exists("a/b"));
  // The drive alone names the mapped folder, which exists.
  EXPECT_EQ(KQCreateDirectory("D:", 0), 0);
}

}  // namespace
