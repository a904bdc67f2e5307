// The path table of a library copied into a fresh installation prefix: the root comes from the
// library's own file, a first start writes the data file, and changes survive a restart only when
// saved. Each run of paths_probe is one start of the application.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Default {
  int kind;
  const char* relative;
};

// The default table, in the order of a newly written data file.
const Default kDefaults[] = {
    {0, "c:\\"},
    {1, ""},
    {26, "Temp"},
    {2, "Pluins\\Motion"},
    {3, "Pluins\\ImageFile"},
    {4, "Pluins\\Movie"},
    {5, "Pluins\\Hardware"},
    {6, "Pluins\\Renderer"},
    {7, "Pluins\\Player"},
    {8, "Pluins\\Object"},
    {9, "Pluins\\Dictionary"},
    {10, "InitFile"},
    {11, "Pallette"},
    {12, "Pallette\\Texture"},
    {13, "Pallette\\Mask"},
    {14, "Pallette\\Alpha"},
    {15, "Pallette\\Material"},
    {16, "Pallette\\Template"},
    {17, "Production\\"},
    {18, "Production\\Dialog"},
    {19, "Production\\Scroll"},
    {20, "Production\\Image"},
    {21, "Production\\Text"},
    {22, "Production\\Movie"},
    {23, "Production\\Template"},
    {24, "Production\\PlayTpl"},
    {25, "Production\\SchTpl"},
    {27, "Production\\PlayTemplate"},
};

void Le32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The data file of the defaults under root, for paths shorter than 65534 bytes.
std::vector<uint8_t> DefaultFile(const std::string& root) {
  std::vector<uint8_t> out;
  Le32(out, 28);
  for (const Default& d : kDefaults) {
    const std::string path = root + "\\" + d.relative;
    Le32(out, static_cast<uint32_t>(d.kind));
    if (path.size() < 255) {
      out.push_back(static_cast<uint8_t>(path.size()));
    } else {
      out.insert(out.end(), {0xFF, static_cast<uint8_t>(path.size()), static_cast<uint8_t>(path.size() >> 8)});
    }
    out.insert(out.end(), path.begin(), path.end());
  }
  return out;
}

class PathsInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kqprefix-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    prefix_ = pattern;
    Install(prefix_ / "lib");
  }
  // Copies the library into the folder, which becomes the installation under test.
  void Install(const fs::path& lib) {
    lib_ = lib;
    fs::create_directories(lib_);
    fs::copy_file(KQ_LIBRARY_FILE, lib_ / KQ_LIBRARY_SONAME);
    root_ = KQLibraryPath(lib_.string().c_str()).GetString();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(prefix_, ignored);
  }

  // One start of the application: the probe's output lines, joined.
  std::string Start(const std::vector<std::string>& args) const {
    std::string command =
        "LD_LIBRARY_PATH='" + lib_.string() + "' " KQ_PROGRAM_RUNNER "'" KQ_PATHS_PROBE "'";
    for (const std::string& a : args) command += " '" + a + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    if (status != 0) out += "exit status " + std::to_string(status);
    return out;
  }

  std::vector<uint8_t> DataFile() const {
    std::ifstream in(lib_ / "InitFile" / "KQPath.Dat", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  fs::path prefix_, lib_;
  std::string root_;  // library text of the library's folder
};

TEST_F(PathsInstall, FirstStartWritesTheDefaultsAndLoadsThem) {
  EXPECT_EQ(Start({"init", "0", "get", "26", "get", "17"}),
            "1\n" + root_ + "\\Temp\n" + root_ + "\\Production\\\n");
  EXPECT_EQ(DataFile(), DefaultFile(root_));
  EXPECT_TRUE(fs::is_directory(lib_ / "Temp"));
  EXPECT_TRUE(fs::is_directory(lib_ / "Production"));
  // Only the folders asked for exist yet.
  EXPECT_FALSE(fs::exists(lib_ / "Pallette"));

  // A second start loads the same file whatever the argument.
  EXPECT_EQ(Start({"init", "-12345", "get", "13"}), "1\n" + root_ + "\\Pallette\\Mask\n");
  EXPECT_EQ(DataFile(), DefaultFile(root_));
}

TEST_F(PathsInstall, LongInstallationFolderIsTakenWhole) {
  // The library's file name is longer than the 260 characters of a Windows module name.
  Install(prefix_ / std::string(200, 'a') / std::string(200, 'b') / "lib");
  ASSERT_GT(root_.size(), 400u);
  EXPECT_EQ(Start({"init", "0", "get", "26"}), "1\n" + root_ + "\\Temp\n");
  EXPECT_EQ(DataFile(), DefaultFile(root_));
}

TEST_F(PathsInstall, ReleaseWithSaveKeepsChangesAndWithoutDiscardsThem) {
  const std::string show = root_ + "\\Show";
  EXPECT_EQ(Start({"init", "0", "production", show + "\\\\", "release", "1"}), "1\n1\nreleased\n");
  EXPECT_EQ(Start({"init", "0", "get", "17", "get", "27", "get", "26"}),
            "1\n" + show + "\n" + show + "\\PlayTemplate\n" + root_ + "\\Temp\n");
  EXPECT_TRUE(fs::is_directory(lib_ / "Show" / "PlayTemplate"));

  EXPECT_EQ(Start({"init", "0", "set", "26", root_ + "\\Other", "get", "26", "release", "0"}),
            "1\n1\n" + root_ + "\\Other\nreleased\n");
  EXPECT_EQ(Start({"init", "0", "get", "26", "get", "17"}), "1\n" + root_ + "\\Temp\n" + show + "\n");
}

TEST_F(PathsInstall, InstallationWithoutAnInitFileFolderLoadsNothing) {
  // A plain file where the InitFile folder belongs: the data file can be neither read nor made.
  std::ofstream(lib_ / "InitFile") << "x";
  EXPECT_EQ(Start({"init", "0", "get", "26", "set", "26", "x", "save"}), "0\n(null)\n0\n0\n");
}

}  // namespace
