// The path table and its data file, in process: each test gives the library a module file name
// inside a fresh temporary directory, which becomes the root.
#include "paths_table_fixture.h"
#include "prompt_call.h"

#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace paths_test;

namespace {

// Runs first in its own process: the state the library has when it is loaded.
TEST_F(PathsTable, LoadTimeStateAnswersNothing) {
  EXPECT_STREQ(g_pathRoot, "c:\\");
  EXPECT_EQ(g_pathTable.GetCount(), 0);
  for (int kind = 0; kind < 28; ++kind) {
    EXPECT_EQ(KQGetPath(static_cast<KQPathType>(kind)), nullptr);
    EXPECT_EQ(KQSetPath(static_cast<KQPathType>(kind), "x"), 0);
  }
  EXPECT_EQ(g_pathTable.GetCount(), 0);
}

TEST_F(PathsTable, DefaultPathJoinsTheRootUnnormalisedAndCreatesIt) {
  ASSERT_TRUE(KQSetDriveMapping('c', host_.string().c_str()));
  // The load-time root "c:\" gives two backslashes in a row.
  EXPECT_STREQ(KQDefaultPath(KQPATH_INITFILE), "c:\\\\InitFile");
  EXPECT_TRUE(fs::is_directory(host_ / "InitFile"));
  EXPECT_STREQ(KQDefaultPath(KQPATH_ROOT), "c:\\\\");
  EXPECT_STREQ(KQDefaultPath(static_cast<KQPathType>(28)), "");
  EXPECT_STREQ(KQDefaultPath(static_cast<KQPathType>(-1)), "");

  g_pathRoot = root_.c_str();
  EXPECT_EQ(std::string(KQDefaultPath(KQPATH_PALETTE_MASK)), Text("Pallette\\Mask"));
  EXPECT_TRUE(fs::is_directory(host_ / "Pallette" / "Mask"));
  EXPECT_EQ(std::string(KQDefaultPath(KQPATH_PRODUCTION)), Text("Production\\"));
  EXPECT_EQ(std::string(KQDefaultPath(KQPATH_DRIVE)), Text("c:\\"));
  EXPECT_EQ(g_pathTable.GetCount(), 0);
}

TEST_F(PathsTable, RootIsTheModuleFolder) {
  SetPathRootFromModuleFileName("D:\\Title\\bin\\KQCommonDll.dll");
  EXPECT_STREQ(g_pathRoot, "D:\\Title\\bin");
  // A name without a backslash leaves the root as it was.
  SetPathRootFromModuleFileName("KQCommonDll.dll");
  EXPECT_STREQ(g_pathRoot, "D:\\Title\\bin");
  SetPathRootFromModuleFileName("\\lib.so");
  EXPECT_STREQ(g_pathRoot, "");
}

TEST_F(PathsTable, LocalPathUsesTheDefaultsOnly) {
  const struct {
    KQPathType kind;
    const char* expected;
  } cases[] = {
      {KQPATH_TEMP, "D:\\Show\\Temp"},
      {KQPATH_PLUGIN_MOTION, "D:\\Show\\Pluins\\Motion"},
      {KQPATH_PALETTE_TEXTURE, "D:\\Show\\Pallette\\Texture"},
      {KQPATH_PRODUCTION, "D:\\Show\\Production\\"},
      {KQPATH_ROOT, "D:\\Show\\"},
      {static_cast<KQPathType>(28), "D:\\Show\\"},
      {static_cast<KQPathType>(-3), "D:\\Show\\"},
  };
  for (const auto& c : cases) EXPECT_STREQ(KQGetLocalPath("D:\\Show", c.kind), c.expected);
}

TEST_F(PathsTable, GetCreatesMissingLevelsAndSetOnlyChangesText) {
  WriteDataFile(DataFileOf({{KQPATH_TEMP, Text("x\\y\\z")}, {KQPATH_PALETTE, Text("p")}}));
  ASSERT_EQ(Init(), 1);
  const char* temp = KQGetPath(KQPATH_TEMP);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(std::string(temp), Text("x\\y\\z"));
  EXPECT_TRUE(fs::is_directory(host_ / "x" / "y" / "z"));
  EXPECT_EQ(KQGetPath(KQPATH_TEMP), temp);  // the entry's own text

  EXPECT_EQ(KQSetPath(KQPATH_TEMP, Text("q\\r").c_str()), 1);
  EXPECT_EQ(Stored(KQPATH_TEMP), Text("q\\r"));
  EXPECT_FALSE(fs::exists(host_ / "q"));
  // A kind that is not in the table is not added.
  EXPECT_EQ(KQSetPath(KQPATH_PALETTE_MASK, "anything"), 0);
  EXPECT_EQ(g_pathTable.GetCount(), 2);
  // The new text may be part of the old one.
  EXPECT_EQ(KQSetPath(KQPATH_PALETTE, KQGetPath(KQPATH_PALETTE) + 1), 1);
  EXPECT_EQ(Stored(KQPATH_PALETTE), Text("p").substr(1));
  EXPECT_EQ(KQSetPath(KQPATH_PALETTE, nullptr), 1);
  EXPECT_EQ(Stored(KQPATH_PALETTE), "");
}

TEST_F(PathsTable, DuplicateAndUnknownKindsStayAndTheFirstWins) {
  const std::vector<Entry> entries = {
      {26, Text("first")}, {26, Text("second")}, {1000, Text("big")}, {-7, Text("negative")}};
  WriteDataFile(DataFileOf(entries));
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(LiveTable(), entries);
  EXPECT_EQ(std::string(KQGetPath(KQPATH_TEMP)), Text("first"));
  EXPECT_EQ(std::string(KQGetPath(static_cast<KQPathType>(1000))), Text("big"));
  EXPECT_EQ(KQSetPath(KQPATH_TEMP, Text("changed").c_str()), 1);
  EXPECT_EQ(g_pathTable.GetAt(1).m_strPath, Text("second").c_str());
  EXPECT_EQ(KQSavePath(), 1);
  EXPECT_EQ(ReadDataFile(), DataFileOf({{26, Text("changed")}, {26, Text("second")},
                                        {1000, Text("big")}, {-7, Text("negative")}}));
}

TEST_F(PathsTable, ProductionPathRebasesTheProductionKinds) {
  ASSERT_EQ(Init(), 1);  // first start: the defaults
  EXPECT_EQ(KQSetProductionPath("E:\\Show\\\\"), 1);
  EXPECT_EQ(Stored(KQPATH_PRODUCTION), "E:\\Show");
  EXPECT_EQ(Stored(KQPATH_PRODUCTION_DIALOG), "E:\\Show\\Dialog");
  EXPECT_EQ(Stored(KQPATH_PRODUCTION_SCHTPL), "E:\\Show\\SchTpl");
  EXPECT_EQ(Stored(KQPATH_PRODUCTION_PLAYTEMPLATE), "E:\\Show\\PlayTemplate");
  EXPECT_EQ(Stored(KQPATH_TEMP), Text("Temp"));
  EXPECT_EQ(Stored(KQPATH_PALETTE_TEMPLATE), Text("Pallette\\Template"));

  // A bare drive root loses its backslash; the root may name the current production folder.
  EXPECT_EQ(KQSetProductionPath("E:\\"), 1);
  EXPECT_EQ(Stored(KQPATH_PRODUCTION), "E:");
  EXPECT_EQ(Stored(KQPATH_PRODUCTION_TEXT), "E:\\Text");
  EXPECT_EQ(KQSetProductionPath(g_pathTable.Find(KQPATH_PRODUCTION_TEXT)->m_strPath), 1);
  EXPECT_EQ(Stored(KQPATH_PRODUCTION_MOVIE), "E:\\Text\\Movie");
}

TEST_F(PathsTable, ProductionPathLeavesMissingKindsMissing) {
  WriteDataFile(DataFileOf({{KQPATH_PRODUCTION_SCROLL, "a"}, {KQPATH_TEMP, "t"}}));
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(KQSetProductionPath("F:\\P"), 1);
  EXPECT_EQ(LiveTable(), (std::vector<Entry>{{KQPATH_PRODUCTION_SCROLL, "F:\\P\\Scroll"}, {KQPATH_TEMP, "t"}}));
}

TEST_F(PathsTable, ThirteenByteFileOfOneEntry) {
  const Bytes file = {0x01, 0x00, 0x00, 0x00, 0x1A, 0x00, 0x00, 0x00, 0x04, 0x44, 0x3A, 0x5C, 0x54};
  WriteDataFile(file);
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(LiveTable(), (std::vector<Entry>{{KQPATH_TEMP, "D:\\T"}}));
  EXPECT_EQ(KQSavePath(), 1);
  EXPECT_EQ(ReadDataFile(), file);
}

TEST_F(PathsTable, PathLengthsChooseTheirPrefix) {
  ASSERT_EQ(Init(), 1);
  const std::string path300 = Text(std::string(300 - root_.size() - 1, 'a'));
  ASSERT_EQ(KQSetPath(KQPATH_TEMP, path300.c_str()), 1);
  ASSERT_EQ(KQSavePath(), 1);
  // Kind 26 is the third entry, behind the count and two entries.
  const Bytes file = ReadDataFile();
  size_t offset = 4;
  for (int i = 0; i < 2; ++i) offset += 4 + 1 + file[offset + 4];
  const Bytes entry(file.begin() + static_cast<long>(offset), file.begin() + static_cast<long>(offset) + 7);
  EXPECT_EQ(entry, (Bytes{0x1A, 0, 0, 0, 0xFF, 0x2C, 0x01}));

  // Every length class, through a save and a load.
  std::vector<Entry> entries;
  for (size_t n : {0u, 254u, 255u, 300u, 65533u, 65534u, 70000u}) entries.push_back({3, std::string(n, 'p')});
  WriteDataFile(DataFileOf(entries));
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(LiveTable(), entries);
  ASSERT_EQ(KQSavePath(), 1);
  EXPECT_EQ(ReadDataFile(), DataFileOf(entries));
}

TEST_F(PathsTable, ZeroOrNegativeCountLoadsNothing) {
  for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    Bytes file;
    Le32(file, count);
    Le32(file, 26);
    Counted(file, "never read");
    WriteDataFile(file);
    EXPECT_EQ(Init(), 1);
    EXPECT_EQ(g_pathTable.GetCount(), 0);
    EXPECT_EQ(ReadDataFile(), file);
  }
  // An empty table saves the defaults again.
  EXPECT_EQ(KQSavePath(), 1);
  EXPECT_EQ(ReadDataFile(), DefaultsFile());
}

TEST_F(PathsTable, FileEndingInsideAValueKeepsTheEntriesBeforeIt) {
  const std::vector<Entry> entries = {{26, "D:\\T"}, {2, std::string(300, 'm')}, {17, "E:\\P"}};
  const Bytes file = DataFileOf(entries);
  // Where each entry ends, so the entries whole before a cut are known.
  std::vector<size_t> ends;
  for (size_t offset = 4; ends.size() < entries.size();) {
    offset += 4 + (entries[ends.size()].path.size() < 255 ? 1 : 3) + entries[ends.size()].path.size();
    ends.push_back(offset);
  }
  ASSERT_EQ(ends.back(), file.size());
  for (size_t cut = 0; cut < file.size(); ++cut) {
    SCOPED_TRACE(cut);
    WriteDataFile(Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
    size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= cut) ++whole;
    try {
      Init();
      ADD_FAILURE() << "no exception";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    EXPECT_EQ(LiveTable(), std::vector<Entry>(entries.begin(), entries.begin() + static_cast<long>(whole)));
    // The short file is left as it was.
    EXPECT_EQ(ReadDataFile().size(), cut);
  }
}

TEST_F(PathsTable, CountsBeyondTheDataAreReadEntryByEntry) {
  // A count of 2^31 - 1 over two entries, then a path that claims 2^31 - 1 bytes.
  Bytes file;
  Le32(file, 0x7FFFFFFF);
  Le32(file, 26);
  Counted(file, "a");
  Le32(file, 27);
  Counted(file, "b");
  Le32(file, 5);
  file.insert(file.end(), {0xFF, 0xFF, 0xFF});
  Le32(file, 0x7FFFFFFF);
  file.insert(file.end(), {'c', 'd'});
  WriteDataFile(file);
  try {
    Init();
    ADD_FAILURE() << "no exception";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
  EXPECT_EQ(LiveTable(), (std::vector<Entry>{{26, "a"}, {27, "b"}}));
}

TEST_F(PathsTable, SecondInitDiscardsUnsavedChangesAndTheFileStaysPut) {
  ASSERT_EQ(Init(), 1);
  // Re-pointing the InitFile kind does not move the data file.
  ASSERT_EQ(KQSetPath(KQPATH_INITFILE, Text("elsewhere").c_str()), 1);
  ASSERT_EQ(KQSetPath(KQPATH_TEMP, "saved"), 1);
  ASSERT_EQ(KQSavePath(), 1);
  EXPECT_FALSE(fs::exists(host_ / "elsewhere"));
  ASSERT_EQ(KQSetPath(KQPATH_TEMP, "unsaved"), 1);
  ASSERT_EQ(Init(), 1);
  EXPECT_EQ(Stored(KQPATH_TEMP), "saved");
  EXPECT_EQ(g_pathTable.GetCount(), 28);
  // Releasing keeps the root.
  KQReleasePath(0);
  EXPECT_EQ(g_pathTable.GetCount(), 0);
  EXPECT_EQ(std::string(g_pathRoot), root_);
}

// A pipe, a folder or a device where the data file belongs is neither read nor replaced, and
// every call answers at once: no start waits for a writer or reads endless data.
TEST_F(PathsTable, SpecialFilesAsDataFileFailPromptly) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
  } cases[] = {
      {"pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }, fs::file_type::fifo},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory},
      {"/dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, fs::file_type::character},
      {"/dev/full", [](const fs::path& p) { fs::create_symlink("/dev/full", p); }, fs::file_type::character},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(host_ / "InitFile");
    fs::create_directories(host_ / "InitFile");
    c.make(DataPath());
    EXPECT_TRUE(ReturnsPromptly([&] {
      const int init = Init();
      const INT_PTR loaded = g_pathTable.GetCount();
      const int saved = KQSavePath();
      KQReleasePath(1);  // the refused save is not reported
      if (init == 0 && loaded == 0 && saved == 0) return true;
      std::fprintf(stderr, "init %d with %ld entries, save %d\n", init, static_cast<long>(loaded), saved);
      return false;
    }));
    EXPECT_EQ(fs::status(DataPath()).type(), c.type);
    EXPECT_EQ(NamesIn(host_ / "InitFile"), std::vector<std::string>{"KQPath.Dat"});
  }
}

// Without the library's folder (no module file name, or one without a folder) there is nothing
// to load: 0, an empty table, the root as it was, and nothing written anywhere.
TEST_F(PathsTable, NoLibraryFolderLoadsAndWritesNothing) {
  ASSERT_TRUE(KQSetDriveMapping('c', host_.string().c_str()));  // where the load-time root points
  for (const char* name : {"", "libKQCommon.so.1"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(InitPathTableFor(name), 0);
    EXPECT_EQ(g_pathTable.GetCount(), 0);
    EXPECT_STREQ(g_pathRoot, "c:\\");
    EXPECT_TRUE(fs::is_empty(host_));
  }
  EXPECT_EQ(InitPathTableFor(nullptr), 0);
  EXPECT_TRUE(fs::is_empty(host_));
}

// A save replaces the data file by a rename: the file keeps its permissions, a data file that is
// a link has the file it points to replaced and stays a link, and no temporary file stays.
TEST_F(PathsTable, SaveReplacesTheFileItselfAndLeavesNothingElse) {
  ASSERT_EQ(Init(), 1);
  fs::permissions(DataPath(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(KQSetPath(KQPATH_TEMP, "D:\\T"), 1);
  ASSERT_EQ(KQSavePath(), 1);
  EXPECT_EQ(fs::status(DataPath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(NamesIn(host_ / "InitFile"), std::vector<std::string>{"KQPath.Dat"});

  const Bytes file = {0x01, 0x00, 0x00, 0x00, 0x1A, 0x00, 0x00, 0x00, 0x04, 0x44, 0x3A, 0x5C, 0x54};
  fs::create_directories(host_ / "elsewhere");
  {
    std::ofstream(host_ / "elsewhere" / "paths.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  fs::remove(DataPath());
  fs::create_symlink(host_ / "elsewhere" / "paths.dat", DataPath());
  ASSERT_EQ(Init(), 1);
  ASSERT_EQ(KQSetPath(KQPATH_TEMP, "E:\\U"), 1);
  ASSERT_EQ(KQSavePath(), 1);
  EXPECT_TRUE(fs::is_symlink(DataPath()));
  Bytes changed(file);
  changed[9] = 'E';
  changed[12] = 'U';
  EXPECT_EQ(ReadDataFile(), changed);
  EXPECT_EQ(NamesIn(host_ / "elsewhere"), std::vector<std::string>{"paths.dat"});
  EXPECT_EQ(NamesIn(host_ / "InitFile"), std::vector<std::string>{"KQPath.Dat"});
}

// A full disk, on a small tmpfs of the test's own: a first start and a save that cannot be
// written raise the file error, leave the earlier data file byte for byte (or none) and no
// temporary file, and the next start reads a whole table.
class PathsFullDisk : public PathsTable {
 protected:
  void SetUp() override {
    PathsTable::SetUp();
    disk_ = host_ / "disk";
    fs::create_directory(disk_);
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                   << "): the full-disk cases need root";
    }
    mounted_ = true;
    diskRoot_ = KQLibraryPath(disk_.string().c_str()).GetString();
  }
  void TearDown() override {
    KQReleasePath(0);
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
    PathsTable::TearDown();
  }
  int InitOnDisk() const { return InitPathTableFor((diskRoot_ + "\\libKQCommon.so.1").c_str()); }
  fs::path DiskData() const { return disk_ / "InitFile" / "KQPath.Dat"; }
  Bytes ReadDiskData() const {
    std::ifstream in(DiskData(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Takes every free block of the disk.
  void Fill() const {
    const int fd = open((disk_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }
  void Unfill() const { fs::remove(disk_ / "filler"); }

  fs::path disk_;
  std::string diskRoot_;
  bool mounted_ = false;
};

TEST_F(PathsFullDisk, FirstStartLeavesNoFileAndTheNextStartWritesIt) {
  Fill();
  try {
    InitOnDisk();
    ADD_FAILURE() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
  }
  EXPECT_EQ(g_pathTable.GetCount(), 0);
  EXPECT_EQ(NamesIn(disk_ / "InitFile"), std::vector<std::string>{});
  Unfill();
  EXPECT_EQ(InitOnDisk(), 1);
  EXPECT_EQ(g_pathTable.GetCount(), 28);
  EXPECT_EQ(ReadDiskData(), DefaultsFile(diskRoot_));
}

TEST_F(PathsFullDisk, SaveKeepsThePreviousFileByteForByte) {
  const struct {
    const char* name;
    size_t pathBytes;
  } cases[] = {{"small table: fails at the close", 10}, {"large table: fails part-way", 20000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(DiskData());
    ASSERT_EQ(InitOnDisk(), 1);
    const Bytes before = ReadDiskData();
    const std::string path(c.pathBytes, 'p');
    ASSERT_EQ(KQSetPath(KQPATH_TEMP, path.c_str()), 1);
    Fill();
    try {
      KQSavePath();
      ADD_FAILURE() << "no exception";
    } catch (const CFileException& e) {
      EXPECT_EQ(e.m_cause, CFileException::diskFull);
    }
    EXPECT_EQ(ReadDiskData(), before);
    EXPECT_EQ(NamesIn(disk_ / "InitFile"), std::vector<std::string>{"KQPath.Dat"});
    // Releasing with a save raises the same way and keeps the table.
    EXPECT_THROW(KQReleasePath(1), CFileException);
    EXPECT_EQ(g_pathTable.GetCount(), 28);
    EXPECT_EQ(Stored(KQPATH_TEMP), path);
    EXPECT_EQ(ReadDiskData(), before);
    Unfill();
    ASSERT_EQ(InitOnDisk(), 1);
    EXPECT_EQ(Stored(KQPATH_TEMP), diskRoot_ + "\\Temp");
    EXPECT_EQ(NamesIn(disk_ / "InitFile"), std::vector<std::string>{"KQPath.Dat"});
  }
}

TEST_F(PathsTable, DataFileThatCannotBeMadeGivesZero) {
  // A folder where the data file belongs: it cannot be read, replaced or created.
  fs::create_directories(DataPath());
  EXPECT_EQ(Init(), 0);
  EXPECT_EQ(g_pathTable.GetCount(), 0);
  EXPECT_EQ(KQSavePath(), 0);
  KQReleasePath(1);  // the failed save is not reported
  EXPECT_TRUE(fs::is_directory(DataPath()));
}

TEST_F(PathsTable, UnreadableDataFileIsNotReplacedByDefaults) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const Bytes file = DataFileOf({{KQPATH_TEMP, "operator's choice"}});
  WriteDataFile(file);
  fs::permissions(DataPath(), fs::perms::owner_write);
  EXPECT_EQ(Init(), 0);
  fs::permissions(DataPath(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadDataFile(), file);
}

}  // namespace

namespace {

// A data file the operator made read-only is kept: the save is refused as opening it for
// writing would be, although its folder would take a new file.
TEST_F(PathsTable, ReadOnlyDataFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  ASSERT_EQ(Init(), 1);
  const Bytes before = ReadDataFile();
  fs::permissions(DataPath(), fs::perms::owner_read);
  ASSERT_EQ(KQSetPath(KQPATH_TEMP, "D:\\T"), 1);
  EXPECT_EQ(KQSavePath(), 0);
  fs::permissions(DataPath(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadDataFile(), before);
  EXPECT_EQ(NamesIn(host_ / "InitFile"), std::vector<std::string>{"KQPath.Dat"});
}

}  // namespace
