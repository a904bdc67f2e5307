// The archive: scalar bytes, counted strings, direction and end-of-data errors, buffering.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include "platform_temp_folder.h"

#include <unistd.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the whole length of the memory file whatever its current position. Bytes an archive still
// holds in its own buffer are not in the file yet, so the archive has to be flushed or closed
// first.
std::vector<BYTE> Bytes(const CMemFile& f) {
  return std::vector<BYTE>(f.GetBufferPtr(), f.GetBufferPtr() + f.GetLength());
}

// Runs the callback on a storing archive and returns what reached the file. The Close before the
// copy matters: BufferingAndClose shows the file still at length 0 while small values wait in the
// archive's buffer.
template <class F>
std::vector<BYTE> Stored(F store) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  store(ar);
  ar.Close();
  return Bytes(file);
}

// A loading archive over a copy of the bytes.
struct Loader {
  explicit Loader(std::vector<BYTE> data) : bytes(std::move(data)), file(bytes.data(), static_cast<UINT>(bytes.size())), ar(&file, CArchive::load) {}
  // Declaration order is construction order, and the members depend on it: the file is attached to
  // the vector's storage and the archive takes the file's address. Destruction runs in reverse, so
  // the archive goes while its file and bytes still exist.
  std::vector<BYTE> bytes;
  CMemFile file;
  CArchive ar;
};

// Turns an archive exception into its cause so that it fits in one EXPECT_EQ; -1 means that
// nothing was thrown. Other exception types are not caught here and fail the calling test.
int CauseOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

}  // namespace

TEST(Archive, ScalarsAreLittleEndianWithoutGaps) {
  const std::vector<BYTE> bytes = Stored([](CArchive& ar) {
    ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << 0x01020304 << static_cast<LONG>(-2)
       << static_cast<DWORD>(0xA1B2C3D4u) << 1.0f << -2.0;
  });
  // The widths are 1 + 2 + 4 + 4 + 4 + 4 + 8 = 27 bytes with no padding between them. The float
  // 1.0 is 0x3F800000 and the double -2.0 has 0xC0 as its top byte, so both end with their high
  // byte, like the integers.
  const std::vector<BYTE> want = {0xAB, 0x34, 0x12, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                                  0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0xC0};
  EXPECT_EQ(bytes, want);
}

TEST(Archive, ScalarsLoadBackBitForBit) {
  // The values include negative zero and the smallest subnormals, which arithmetic or a text round
  // trip could easily alter.
  const double doubles[] = {-0.0, 0.1, -1e308, 5e-324, 3.0};
  const float floats[] = {-0.0f, 1e-45f, 3.4e38f, -7.25f};
  const std::vector<BYTE> bytes = Stored([&](CArchive& ar) {
    for (double d : doubles) ar << d;
    for (float f : floats) ar << f;
    ar << true << 'c' << static_cast<short>(-3) << static_cast<LONGLONG>(-5) << static_cast<ULONGLONG>(~0ull);
  });
  Loader in(bytes);
  for (double d : doubles) {
    double v;
    in.ar >> v;
    // Compares memory because == takes -0.0 and 0.0 as equal and would miss a lost sign bit.
    EXPECT_EQ(std::memcmp(&v, &d, sizeof d), 0) << d;
  }
  for (float f : floats) {
    float v;
    in.ar >> v;
    EXPECT_EQ(std::memcmp(&v, &f, sizeof f), 0) << f;
  }
  bool b = false;
  char c = 0;
  short s = 0;
  LONGLONG ll = 0;
  ULONGLONG ull = 0;
  // The stream carries no type marks, so the loads must repeat the order and the widths of the
  // stores exactly.
  in.ar >> b >> c >> s >> ll >> ull;
  EXPECT_TRUE(b);
  EXPECT_EQ(c, 'c');
  EXPECT_EQ(s, -3);
  EXPECT_EQ(ll, -5);
  EXPECT_EQ(ull, ~0ull);
}

TEST(Archive, PathEntryExample) {
  // One path-table entry: count 1, kind 26, the counted string "D:\T".
  const std::vector<BYTE> bytes = Stored([](CArchive& ar) { ar << 1 << 26 << CString("D:\\T"); });
  // Two four-byte integers, then one length byte and four characters without a terminator, 13
  // bytes in all; 0x1A is 26.
  EXPECT_EQ(bytes, (std::vector<BYTE>{1, 0, 0, 0, 0x1A, 0, 0, 0, 4, 'D', ':', '\\', 'T'}));
}

TEST(Archive, CountedStringPrefixes) {
  struct Case { int length; std::vector<BYTE> prefix; };
  // Lengths up to 254 take one byte; from 255 a 0xFF comes first, then 16 bits; from 65534 the
  // 16-bit field is 0xFFFF and 32 bits follow. 65534 cannot use the 16-bit form because it would
  // read FF FE FF, the mark that opens a wide string. For 70000, which is 0x11170, the last four
  // bytes are 70 11 01 00.
  const Case cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {300, {0xFF, 0x2C, 0x01}},
      {65533, {0xFF, 0xFD, 0xFF}},
      {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    std::string text(static_cast<size_t>(c.length), 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    // The 7 stored behind the string shows whether loading consumed exactly the string: one byte
    // too many or too few would spoil it. It is also the + 4 in the size check below.
    const std::vector<BYTE> bytes = Stored([&](CArchive& ar) { ar << CString(text.c_str()) << 7; });
    ASSERT_EQ(bytes.size(), c.prefix.size() + text.size() + 4) << c.length;
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
    Loader in(bytes);
    CString back;
    int after = 0;
    in.ar >> back >> after;
    EXPECT_EQ(std::string(back.GetString()), text) << c.length;
    EXPECT_EQ(after, 7);
  }
}

TEST(Archive, WideCountedStrings) {
  // Wide text is converted to the thread's ANSI code page as it loads, so the expected bytes of
  // the second case hold only under 936: 0x5B8B becomes CB CE and 0x4F53 becomes CC E5.
  const UINT previous = KQSetThreadCodePage(936);
  struct Case { std::vector<BYTE> bytes; std::string want; };
  // After the mark FF FE FF the length uses the same stepped prefix again, counting UTF-16 units,
  // not bytes: FF 2C 01 is 300 units, so 600 bytes follow.
  std::vector<BYTE> long300 = {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01};
  for (int i = 0; i < 300; ++i) long300.insert(long300.end(), {'w', 0});
  const Case cases[] = {
      {{0xFF, 0xFE, 0xFF, 0x02, 'A', 0, 'B', 0}, "AB"},
      {{0xFF, 0xFE, 0xFF, 0x02, 0x8B, 0x5B, 0x53, 0x4F}, "\xCB\xCE\xCC\xE5"},
      {{0xFF, 0xFE, 0xFF, 0x00}, ""},
      {long300, std::string(300, 'w')},
  };
  for (const Case& c : cases) {
    Loader in(c.bytes);
    // Starts non-empty so that the zero-length case proves the old text is replaced.
    CString s("old");
    in.ar >> s;
    EXPECT_EQ(std::string(s.GetString()), c.want);
  }
  KQSetThreadCodePage(previous);
}

TEST(Archive, DirectionErrors) {
  CMemFile file;
  CArchive storing(&file, CArchive::store);
  CString s;
  int v = 0;
  BYTE buf[4];
  // The file is empty here, yet the cause must be the direction and not the end of data.
  EXPECT_EQ(CauseOf([&] { storing >> v; }), CArchiveException::writeOnly);
  EXPECT_EQ(CauseOf([&] { storing >> s; }), CArchiveException::writeOnly);
  EXPECT_EQ(CauseOf([&] { storing.Read(buf, 4); }), CArchiveException::writeOnly);
  storing.Close();

  Loader in({1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(CauseOf([&] { in.ar << 5; }), CArchiveException::readOnly);
  EXPECT_EQ(CauseOf([&] { in.ar << CString("x"); }), CArchiveException::readOnly);
  EXPECT_EQ(CauseOf([&] { in.ar.Write(buf, 4); }), CArchiveException::readOnly);
  EXPECT_TRUE(in.ar.IsLoading());
  EXPECT_FALSE(in.ar.IsStoring());
  EXPECT_EQ(in.ar.GetFile(), &in.file);
}

using ArchiveFile = TempFolder;

TEST_F(ArchiveFile, EndOfDataCarriesTheFileName) {
  const CString path = Lib("short.bin");
  {
    CFile f(path, CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&f, CArchive::store);
    ar << static_cast<WORD>(1) << static_cast<BYTE>(2);  // three bytes
    ar.Close();
    f.Close();
  }
  // Opened again by the same path, since the exceptions below must report the name as it was given
  // to the file.
  CFile f(path, CFile::modeRead);
  CArchive ar(&f, CArchive::load);
  int v = 42;
  try {
    ar >> v;
    ADD_FAILURE() << "an int from three bytes must fail";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    EXPECT_EQ(e.m_strFileName, path);
  }
  // A load that fails part way leaves its target alone, even though three of the four bytes were
  // there.
  EXPECT_EQ(v, 42);
  try {
    ar << 1;
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    EXPECT_EQ(e.m_strFileName, path);
  }
  // The archive is closed before its file because closing a loading archive may still move the
  // file position.
  ar.Close();
  f.Close();
}

TEST(Archive, TruncatedAndHostileStrings) {
  struct Case { std::vector<BYTE> bytes; };
  const Case cases[] = {
      {{}},                                                  // no prefix
      {{0xFF}},                                              // cut inside the 16-bit length
      {{0xFF, 0xFF, 0xFF, 0x01}},                            // cut inside the 32-bit length
      {{0x05, 'a', 'b'}},                                    // fewer bytes than declared
      {{0xFF, 0x00, 0x01, 'a'}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}},  // 2^31 - 1 declared
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},       // 2^32 - 1 declared
      {{0xFF, 0xFE, 0xFF, 0x02, 'A', 0, 'B'}},               // wide, last unit cut
      {{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}},  // wide, 2^32 - 1 units
  };
  for (const Case& c : cases) {
    Loader in(c.bytes);
    CString s("unchanged");
    // A huge declared length must end as endOfFile too. Reserving the declared size up front could
    // raise a memory exception instead, which CauseOf would let through.
    EXPECT_EQ(CauseOf([&] { in.ar >> s; }), CArchiveException::endOfFile) << c.bytes.size();
    // The target is assigned only once the whole text has arrived.
    EXPECT_EQ(s, "unchanged");
  }
}

TEST(Archive, BulkReadIsShortAtTheEnd) {
  Loader in({1, 2, 3, 4, 5});
  BYTE buf[8] = {};
  EXPECT_EQ(in.ar.Read(buf, 2), 2u);
  // Unlike the >> operators, Read does not throw at the end of the data: it returns the count it
  // delivered, here the 3 bytes left of the 8 asked for, and then 0.
  EXPECT_EQ(in.ar.Read(buf, 8), 3u);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(in.ar.Read(buf, 8), 0u);
}

TEST(Archive, BufferBoundaries) {
  // Values of every size across the edges of a small buffer, and blocks larger than it.
  std::vector<BYTE> block(1000);
  // The pattern tells misplaced buffers apart: byte 128 holds 896 mod 256 = 128 while byte 0 holds
  // 0, so a block shifted by one 128-byte buffer would not compare equal.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(i * 7);
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store, 128);
    for (int i = 0; i < 300; ++i) {
      // Each round stores 1 + 8 + 4 = 13 bytes, which does not divide 128, so the values fall at
      // shifting offsets from the buffer's edges.
      ar << static_cast<BYTE>(i) << static_cast<double>(i) << i;
      if (i % 50 == 0) ar.Write(block.data(), static_cast<UINT>(block.size()));
    }
    ar.Close();
  }
  // Storing left the position at the end of the file; loading has to start from the first byte.
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load, 128);
  for (int i = 0; i < 300; ++i) {
    BYTE b;
    double d;
    int n;
    ar >> b >> d >> n;
    ASSERT_EQ(b, static_cast<BYTE>(i));
    ASSERT_EQ(d, static_cast<double>(i));
    ASSERT_EQ(n, i);
    if (i % 50 == 0) {
      std::vector<BYTE> back(block.size());
      ASSERT_EQ(ar.Read(back.data(), static_cast<UINT>(back.size())), back.size());
      ASSERT_EQ(back, block);
    }
  }
  // Every stored byte has been consumed, so even a single byte more is past the end.
  EXPECT_EQ(CauseOf([&] { BYTE b; ar >> b; }), CArchiveException::endOfFile);
}

TEST(Archive, BufferingAndClose) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar << 1 << 2;
    EXPECT_EQ(file.GetLength(), 0u);  // still in the archive's buffer
    ar.Flush();
    EXPECT_EQ(file.GetLength(), 8u);
    ar << 3;
  }  // an archive left open writes what it holds
  EXPECT_EQ(file.GetLength(), 12u);
  {
    // With this flag the destructor drops the pending 4 instead of writing it, so the length stays
    // at 12.
    CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    ar << 4;
  }
  EXPECT_EQ(file.GetLength(), 12u);
  {
    CArchive ar(&file, CArchive::store);
    ar << 5;
    // Abort discards the buffered 5, and the destructor that follows has nothing left to write.
    ar.Abort();
  }
  EXPECT_EQ(file.GetLength(), 12u);

  // Closing a loading archive leaves the file at the first byte it did not deliver.
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  int v;
  ar >> v;
  ar.Close();
  EXPECT_EQ(file.GetPosition(), 4u);
  EXPECT_EQ(CauseOf([&] { ar >> v; }), CArchiveException::genericException);  // closed
  {
    CArchive left(&file, CArchive::load);
    left >> v;
  }
  EXPECT_EQ(file.GetPosition(), 8u);  // so does one that is destroyed without Close

  // The caller's buffer is declared before the archive so that it outlives it.
  BYTE own[128];
  CMemFile other;
  CArchive withBuffer(&other, CArchive::store, sizeof own, own);
  withBuffer << 9;
  withBuffer.Close();
  EXPECT_EQ(other.GetLength(), 4u);
}

TEST(Archive, WriteFailureSurfacesFromClose) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Every write to this device fails as if the disk were full, and the backslash path is mapped to
  // the host's form.
  CFile f("\\dev\\full", CFile::modeWrite);
  CArchive ar(&f, CArchive::store);
  // These few bytes fit in the archive's buffer, so no error can show before Close writes them
  // out.
  ar << 1 << 2.0 << CString("path");
  try {
    ar.Close();
    ADD_FAILURE() << "the buffered bytes cannot be written";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
  }
}
