// Files, memory files, the host-path mapping and the module and file-system services.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include "platform_temp_folder.h"
#include "prompt_call.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads through plain stdio rather than CFile, so a check on what CFile wrote does not lean on
// CFile's own reading. A file that cannot be opened gives the same empty string as an empty file.
std::string ReadHost(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char c;
    while (std::fread(&c, 1, 1, f) == 1) text += c;
    std::fclose(f);
  }
  return text;
}

}  // namespace

using FileTest = TempFolder;

TEST_F(FileTest, WriteReadSeek) {
  // Lib names the file for library calls and Host names the same file for host calls; mixing the
  // two forms up would reach a different path.
  const CString path = Lib("a.bin");
  {
    CFile f;
    ASSERT_TRUE(f.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary | CFile::shareDenyNone));
    f.Write("hello world", 11);
    EXPECT_EQ(f.GetPosition(), 11u);
    EXPECT_EQ(f.GetFilePath(), path);
    f.Close();
    f.Close();  // a second close does nothing
  }
  EXPECT_EQ(ReadHost(Host("a.bin")), "hello world");

  CFile f(path, CFile::modeRead);
  EXPECT_EQ(f.GetLength(), 11u);
  // Zeroed first because Read adds no terminator: after 5 bytes arrive, buf[5] is still 0 and the
  // string comparison is valid.
  char buf[16] = {};
  EXPECT_EQ(f.Seek(6, CFile::begin), 6u);
  EXPECT_EQ(f.Read(buf, 16), 5u);  // short at the end, no exception
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(f.Read(buf, 4), 0u);
  // Offsets are signed and count from the chosen origin: 11 - 5 = 6, then 6 + 1 = 7.
  EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
  EXPECT_EQ(f.Seek(1, CFile::current), 7u);
  f.SeekToBegin();
  EXPECT_EQ(f.SeekToEnd(), 11u);
  try {
    // The position is 11 here, so the target would be -9.
    f.Seek(-20, CFile::current);
    ADD_FAILURE() << "a seek before the start must fail";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::badSeek);
    EXPECT_EQ(e.m_strFileName, path);
  }
}

TEST_F(FileTest, CreateTruncatesUnlessNoTruncate) {
  const CString path = Lib("t.txt");
  // The temporary is destroyed at the end of the statement, so each file object is gone before the
  // next one opens the same path.
  CFile(path, CFile::modeCreate | CFile::modeWrite).Write("123456", 6);
  CFile(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite).Write("ab", 2);
  // With modeNoTruncate the six old bytes stay and the write starts at 0, so "ab" covers "12" and
  // "3456" remains. The plain modeCreate below cuts the file to nothing first.
  EXPECT_EQ(ReadHost(Host("t.txt")), "ab3456");
  CFile(path, CFile::modeCreate | CFile::modeWrite).Write("x", 1);
  EXPECT_EQ(ReadHost(Host("t.txt")), "x");
}

TEST_F(FileTest, OpenFailuresAreResults) {
  struct Case { CString path; UINT flags; int cause; LONG osError; };
  mkdir(Host("dir").c_str(), 0777);
  // A missing last name is fileNotFound (2), while a missing folder on the way is badPath (3).
  // That holds with modeCreate too, since creating a file does not create its folders. An empty
  // name counts as a bad path.
  const Case cases[] = {
      {Lib("missing.dat"), CFile::modeRead, CFileException::fileNotFound, 2},
      {Lib("no\\such\\x.dat"), CFile::modeRead, CFileException::badPath, 3},
      {Lib("no\\x.dat"), CFile::modeCreate | CFile::modeWrite, CFileException::badPath, 3},
      {Lib("dir"), CFile::modeRead, CFileException::accessDenied, 5},
      {CString(""), CFile::modeRead, CFileException::badPath, 3},
  };
  for (const Case& c : cases) {
    CFile f;
    CFileException error;
    EXPECT_FALSE(f.Open(c.path, c.flags, &error)) << c.path.GetString();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(error.m_cause, c.cause) << c.path.GetString();
    EXPECT_EQ(error.m_lOsError, c.osError) << c.path.GetString();
    // The record keeps the name as the caller wrote it, not its host form.
    EXPECT_EQ(error.m_strFileName, c.path);
    EXPECT_FALSE(f.Open(c.path, c.flags));  // without an error record
  }
  // The constructor has no result to return, so the same failure that Open reports as FALSE is
  // thrown here.
  EXPECT_THROW(CFile(Lib("missing.dat"), CFile::modeRead), CFileException);
}

// A file opened for reading only must be a regular file; anything else fails at once with
// accessDenied, without waiting for a writer (pipe) or handing out endless data (device).
TEST_F(FileTest, ReadingOpensRegularFilesOnly) {
  // Nothing ever opens this pipe for writing, so an ordinary blocking open for reading would wait
  // forever.
  ASSERT_EQ(mkfifo(Host("pipe").c_str(), 0666), 0);
  ASSERT_EQ(mkdir(Host("dir").c_str(), 0777), 0);
  ASSERT_EQ(symlink("/dev/zero", Host("zero").c_str()), 0);
  {
    FILE* f = std::fopen(Host("plain").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);
  }
  ASSERT_EQ(symlink(Host("plain").c_str(), Host("link").c_str()), 0);
  // Both "zero" and "link" are symbolic links with opposite outcomes: the type of the target
  // decides, not the link itself.
  const struct {
    const char* name;
    bool opens;
  } cases[] = {{"pipe", false}, {"dir", false}, {"zero", false}, {"plain", true}, {"link", true}};
  for (const auto& c : cases) {
    const CString path = Lib(c.name);
    // Each case comes down to one bool: a wrong open result, a wrong cause or a wrong byte count
    // gives false, and the name printed outside tells which entry it was.
    EXPECT_TRUE(ReturnsPromptly([&] {
      CFile f;
      CFileException error;
      const bool opened = f.Open(path, CFile::modeRead, &error) != FALSE;
      if (opened != c.opens) return false;
      if (!opened) return error.m_cause == CFileException::accessDenied;
      char bytes[8];
      return f.Read(bytes, sizeof bytes) == 3;  // blocking reads again once open
    })) << c.name;
  }
}

TEST(FileDevice, FullDiskRaisesOnWrite) {
  // On Linux every write to this device fails for lack of space, which gives a full disk without
  // filling one. Systems without it skip the test.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  CFile f;
  ASSERT_TRUE(f.Open("\\dev\\full", CFile::modeWrite));
  try {
    f.Write("data", 4);
    ADD_FAILURE() << "a write to a full device must raise";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_DISK_FULL));
    EXPECT_EQ(e.m_strFileName, "\\dev\\full");
  }
  // This runs outside the try block, so an exception from Flush after the failed write would fail
  // the test.
  f.Flush();  // a device has nothing to commit
  f.Close();
}

TEST(MemFile, GrowsAndKeepsContents) {
  // The pieces add up to 290 bytes (ten of 2 and ninety of 3), far more than 16, so the contents
  // have to survive growth.
  CMemFile f(16);
  std::string expect;
  for (int i = 0; i < 100; ++i) {
    const std::string piece = std::to_string(i) + ",";
    f.Write(piece.data(), static_cast<UINT>(piece.size()));
    expect += piece;
  }
  ASSERT_EQ(f.GetLength(), expect.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.GetBufferPtr()), expect.size()), expect);
  f.SeekToBegin();
  // Five bytes longer than the contents, so this read also ends short and returns the real count.
  std::string back(expect.size() + 5, '\0');
  EXPECT_EQ(f.Read(&back[0], static_cast<UINT>(back.size())), expect.size());
  // A seek beyond the end followed by a write leaves zeros in between.
  f.Seek(4, CFile::end);
  f.Write("Z", 1);
  // The seek goes to 290 + 4 = 294 and the one byte written there makes the length 295, which is 5
  // more than before.
  EXPECT_EQ(f.GetLength(), expect.size() + 5);
  EXPECT_EQ(std::memcmp(f.GetBufferPtr() + expect.size(), "\0\0\0\0Z", 5), 0);
  EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);

  const ULONGLONG length = f.GetLength();
  // Detach hands the block to the caller, who must free it with KQFreeBytes; the file is left with
  // length 0.
  BYTE* detached = f.Detach();
  EXPECT_EQ(std::memcmp(detached, expect.data(), expect.size()), 0);
  KQFreeBytes(detached);
  EXPECT_EQ(f.GetLength(), 0u);
  EXPECT_NE(length, 0u);
}

TEST(MemFile, AttachedFixedBuffer) {
  // The file is given the first 8 bytes; the four 0xEE bytes behind them are guards that show any
  // write past the end.
  BYTE memory[12] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xEE, 0xEE, 0xEE, 0xEE};
  {
    CMemFile f(memory, 8);  // fixed size: the length is the buffer's
    EXPECT_EQ(f.GetLength(), 8u);
    char buf[8];
    EXPECT_EQ(f.Read(buf, 3), 3u);
    // The read left the position at 3, so "XY" replaces "de".
    f.Write("XY", 2);
    EXPECT_EQ(std::memcmp(memory, "abcXYf", 6), 0);
    f.Seek(7, CFile::begin);
    // 7 + 2 = 9 exceeds the 8 bytes, so the write raises and the position stays at 7.
    EXPECT_THROW(f.Write("12", 2), CMemoryException);  // past the fixed end
    EXPECT_EQ(f.GetPosition(), 7u);
  }
  for (int i = 8; i < 12; ++i) EXPECT_EQ(memory[i], 0xEE) << i;  // nothing beyond the buffer
}

TEST(MemFile, AttachedGrowingBufferStaysTheCallers) {
  BYTE memory[6] = {0, 0, 0, 0, 0xEE, 0xEE};
  // The nonzero third argument makes the buffer growable, and the 4 bytes are then room to write
  // in, not contents to read.
  CMemFile f(memory, 4, 8);  // growing: starts empty
  EXPECT_EQ(f.GetLength(), 0u);
  f.Write("abc", 3);
  EXPECT_EQ(f.GetBufferPtr(), memory);
  // 3 + 5 = 8 bytes no longer fit in 4. The array belongs to the caller and is on the stack, so
  // the file must copy out of it and must not free it.
  f.Write("defgh", 5);  // moves into a block of the file's own
  EXPECT_NE(f.GetBufferPtr(), memory);
  EXPECT_EQ(std::memcmp(f.GetBufferPtr(), "abcdefgh", 8), 0);
  EXPECT_EQ(memory[4], 0xEE);
  BYTE* own = f.Detach();
  KQFreeBytes(own);
  EXPECT_THROW(CMemFile(nullptr, 4), CInvalidArgException);
}

TEST(HostPath, LibraryTextToHost) {
  struct Case { const char* text; const char* host; };
  // With no mapping set, each drive letter stands for the host root and is dropped. Only a prefix
  // at the very start counts, so the second "c:" in "D:\\Title\\c:\\" stays as part of the path.
  // Relative paths stay relative.
  const Case cases[] = {
      {"c:\\Title\\a.dat", "/Title/a.dat"},
      {"C:", "/"},
      {"c:\\", "/"},
      {"d:Title", "/Title"},
      {"\\opt\\t\\lib", "/opt/t/lib"},
      {"rel\\x", "rel/x"},
      {"D:\\Title\\c:\\", "/Title/c:/"},
      {"\\\\server\\share", "//server/share"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(KQHostPath(c.text), c.host) << c.text;
  EXPECT_EQ(KQHostPath(nullptr), "");
  EXPECT_EQ(KQLibraryPath("/opt/t/lib/libKQCommon.so"), "\\opt\\t\\lib\\libKQCommon.so");
  EXPECT_EQ(KQLibraryPath("rel/x"), "rel\\x");
}

TEST(HostPath, DriveMappingBothWays) {
  // Letters are accepted in either case. E's folder lies inside D's, which makes the way back
  // ambiguous, and its trailing slash must not double the separator: "e:\\clip.wav" gives a single
  // one.
  ASSERT_TRUE(KQSetDriveMapping('d', "/srv/kq"));
  ASSERT_TRUE(KQSetDriveMapping('E', "/srv/kq/media/"));
  EXPECT_FALSE(KQSetDriveMapping('1', "/x"));
  struct Case { const char* text; const char* host; };
  // A separator is put in where the text has none ("d:x" gives "/srv/kq/x"), but a bare "d:" is
  // the folder itself without a trailing slash.
  const Case cases[] = {
      {"D:\\Title\\a.dat", "/srv/kq/Title/a.dat"},
      {"d:", "/srv/kq"},
      {"d:\\", "/srv/kq/"},
      {"d:x", "/srv/kq/x"},
      {"e:\\clip.wav", "/srv/kq/media/clip.wav"},
      {"c:\\Title", "/Title"},
  };
  for (const Case& c : cases) EXPECT_EQ(KQHostPath(c.text), c.host) << c.text;
  EXPECT_EQ(KQLibraryPath("/srv/kq/Title/a.dat"), "D:\\Title\\a.dat");
  EXPECT_EQ(KQLibraryPath("/srv/kq/media/clip.wav"), "E:\\clip.wav");  // the longest folder wins
  EXPECT_EQ(KQLibraryPath("/srv/kq"), "D:");
  EXPECT_EQ(KQLibraryPath("/srv/kqx/a"), "\\srv\\kqx\\a");  // not inside the folder
  // The way back writes the drive letter in upper case, so the round trip is exact for text
  // already in that form.
  for (const char* text : {"D:\\Title\\a.dat", "E:\\clip.wav"}) {
    EXPECT_EQ(KQLibraryPath(KQHostPath(text)), text);
  }
  // A mapping stays until it is cleared. Left in place, it would change what later tests in the
  // same process get for D: and E:, such as the default mapping to the root.
  KQSetDriveMapping('D', nullptr);
  KQSetDriveMapping('E', nullptr);
  EXPECT_EQ(KQHostPath("d:\\Title"), "/Title");
  EXPECT_EQ(KQLibraryPath("/srv/kq/Title"), "\\srv\\kq\\Title");
}

TEST_F(FileTest, DriveMappingReachesFiles) {
  ASSERT_TRUE(KQSetDriveMapping('Q', m_host.c_str()));
  CFile(CString("q:\\m.txt"), CFile::modeCreate | CFile::modeWrite).Write("m", 1);
  KQSetDriveMapping('Q', nullptr);
  EXPECT_EQ(ReadHost(Host("m.txt")), "m");
}

TEST(Module, LibraryFileName) {
  char name[4096];
  // The result is the length without the terminator, so it can be used directly to build the
  // string.
  const DWORD n = GetModuleFileNameA(KQGetLibraryModule(), name, sizeof name);
  ASSERT_GT(n, 0u);
  const std::string text(name, n);
  EXPECT_EQ(text[0], '\\');
  EXPECT_EQ(text.find('/'), std::string::npos);
  EXPECT_NE(text.find("\\libKQCommon.so"), std::string::npos) << text;
  EXPECT_EQ(_access(name, 4), 0);

  char exe[4096];
  // readlink does not terminate its result, hence the byte kept back and the explicit zero below.
  const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(len, 0);
  exe[len] = '\0';
  const DWORD m = GetModuleFileNameA(nullptr, name, sizeof name);
  EXPECT_EQ(CString(name), KQLibraryPath(exe));
  // Conversion here only swaps separators, so the length is unchanged. A drive mapping covering
  // the program's folder would shorten it.
  EXPECT_EQ(m, static_cast<DWORD>(len));
}

TEST(Module, FileNameTruncation) {
  char full[4096];
  const DWORD n = GetModuleFileNameA(nullptr, full, sizeof full);
  ASSERT_GT(n, 5u);
  char small[6];
  // Cleared so that a stale code cannot satisfy the check below.
  SetLastError(0);
  // A size of 5 leaves room for 4 characters and the terminator, yet the result is 5: a result
  // equal to the size is the sign of a cut name, not a length.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), std::string(full, 4));
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, 0), 0u);
  // A handle that belongs to no loaded module gives 0 and its own error code.
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x10), full, sizeof full), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(FileTest, DirectoriesAndAccess) {
  const CString dir = Lib("sub");
  SetLastError(0);
  EXPECT_TRUE(CreateDirectoryA(dir, nullptr));
  EXPECT_FALSE(CreateDirectoryA(dir, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only the last level is created; a missing parent is an error.
  EXPECT_FALSE(CreateDirectoryA(Lib("none\\sub"), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(CreateDirectoryA("", nullptr));
  EXPECT_TRUE(CreateDirectoryA(Lib("trail\\"), nullptr));  // a trailing backslash names the same level

  EXPECT_EQ(GetFileAttributesA(dir), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA(Lib("none")), INVALID_FILE_ATTRIBUTES);
  CFile(Lib("f.txt"), CFile::modeCreate | CFile::modeWrite).Close();
  EXPECT_EQ(GetFileAttributesA(Lib("f.txt")), FILE_ATTRIBUTE_NORMAL);

  EXPECT_EQ(_access(dir, 0), 0);
  // Mode 6 asks for reading (4) and writing (2) together.
  EXPECT_EQ(_access(dir, 6), 0);
  EXPECT_EQ(_access(Lib("f.txt"), 2), 0);
  EXPECT_EQ(_access(Lib("none"), 0), -1);
  EXPECT_EQ(_access(dir, 1), -1);  // not a mode of the run-time library
  if (geteuid() != 0) {  // root may write anything
    chmod(Host("f.txt").c_str(), 0444);
    EXPECT_EQ(_access(Lib("f.txt"), 4), 0);
    EXPECT_EQ(_access(Lib("f.txt"), 2), -1);
    EXPECT_EQ(GetFileAttributesA(Lib("f.txt")), FILE_ATTRIBUTE_READONLY);
  }
}
