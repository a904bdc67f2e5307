// KQFontAttr: the 156-byte image, the field order, the defaults and the GBK default face.
#include "attributes_archive.h"

#include <KQCommon/platform/Module.h>

#include <unistd.h>

namespace {

const char kSimSunGbk[] = "\xCB\xCE\xCC\xE5";

KQFontAttr SampleFont() {
  KQFontAttr font{};
  font.nVersion = 3;
  std::strcpy(font.szFaceA, "Times New Roman");
  std::strcpy(font.szFaceB, "Courier");
  font.nValueA = 10;
  font.nValueB = 11;
  font.nValueC = 1;
  font.nValueD = 2;
  font.nValueE = -5;
  font.nValueF = 0x7FFFFFFF;
  font.nValueG = 77;
  return font;
}

TEST(AttributesFont, ImageHas156BytesWithDBeforeC) {
  const KQFontAttr font = SampleFont();
  const Bytes stored = Store(font);
  ASSERT_EQ(stored.size(), 156u);
  EXPECT_EQ(stored, Image()
                        .I32(3)
                        .Ascii("Times New Roman", 32)
                        .Ascii("Courier", 32)
                        .I32(10)
                        .I32(11)
                        .I32(2)
                        .I32(1)
                        .I32(-5)
                        .I32(0x7FFFFFFF)
                        .bytes);
  EXPECT_EQ(U32At(stored, 140), 2u);
  EXPECT_EQ(U32At(stored, 144), 1u);

  KQFontAttr loaded;
  std::memset(&loaded, 0x61, sizeof loaded);
  EXPECT_EQ(Load(stored, loaded), 0u);
  EXPECT_EQ(loaded.nVersion, 1);
  EXPECT_STREQ(loaded.szFaceA, "Times New Roman");
  EXPECT_STREQ(loaded.szFaceB, "Courier");
  EXPECT_EQ(loaded.nValueC, 1);
  EXPECT_EQ(loaded.nValueD, 2);
  EXPECT_EQ(loaded.nValueE, -5);
  EXPECT_EQ(loaded.nValueF, 0x7FFFFFFF);
  EXPECT_EQ(loaded.nValueG, 0);

  // nValueG is never stored; a stored version of 0 loads as 1.
  KQFontAttr other = font;
  other.nValueG = -1;
  EXPECT_EQ(Store(other), stored);
  Bytes zeroVersion = stored;
  zeroVersion[0] = 0;
  EXPECT_EQ(Load(zeroVersion, loaded), 0u);
  EXPECT_EQ(loaded.nVersion, 1);
}

TEST(AttributesFont, DefaultFaceUnderCodePage936) {
  CodePageScope cp(936);
  KQFontAttr font;
  std::memset(&font, 0x7A, sizeof font);
  font.szFaceA[31] = font.szFaceB[31] = '\0';
  // A load that ends at once leaves every default in place.
  EXPECT_EQ(LoadCause(Bytes{}, font), CArchiveException::endOfFile);
  EXPECT_EQ(font.nVersion, 1);
  EXPECT_STREQ(font.szFaceA, kSimSunGbk);
  EXPECT_STREQ(font.szFaceB, "Arial");
  EXPECT_EQ((std::vector<LONG>{font.nValueA, font.nValueB, font.nValueC, font.nValueD, font.nValueE, font.nValueF,
                               font.nValueG}),
            (std::vector<LONG>{48, 48, 0, 0, -1, 0, 0}));

  const Bytes stored = Store(font);
  EXPECT_EQ(stored, Image()
                        .I32(1)
                        .Units({0x5B8B, 0x4F53}, 32)
                        .Units({'A', 'r', 'i', 'a', 'l'}, 32)
                        .I32(48)
                        .I32(48)
                        .I32(0)
                        .I32(0)
                        .I32(-1)
                        .I32(0)
                        .bytes);
  // "Arial": five units, a zero unit, 52 zero bytes.
  EXPECT_EQ(Bytes(stored.begin() + 78, stored.begin() + 132), Bytes(54, 0));

  KQFontAttr loaded = SampleFont();
  EXPECT_EQ(Load(stored, loaded), 0u);
  EXPECT_EQ(std::memcmp(loaded.szFaceA, kSimSunGbk, 5), 0);
}

TEST(AttributesFont, DefaultFaceBytesWhateverTheCodePage) {
  CodePageScope cp(1252);
  KQFontAttr font{};
  EXPECT_EQ(LoadCause(Bytes{}, font), CArchiveException::endOfFile);
  EXPECT_STREQ(font.szFaceA, kSimSunGbk);
  // Under another code page the same bytes are other characters.
  const Bytes stored = Store(font);
  EXPECT_EQ(Bytes(stored.begin() + 4, stored.begin() + 14), (Bytes{0xCB, 0, 0xCE, 0, 0xCC, 0, 0xE5, 0, 0, 0}));
}

TEST(AttributesFont, FacesAreBoundedAndPartialLoadsKeepDefaults) {
  CodePageScope cp(936);
  // 32 units without a zero unit: cut to 31 bytes. Two-byte characters are cut whole.
  std::vector<uint16_t> wide(32, 0x4F53);
  Bytes bytes = Image().I32(1).Ascii(std::string(32, 'F'), 32).Units(wide, 32).bytes;
  KQFontAttr font{};
  EXPECT_EQ(LoadCause(bytes, font), CArchiveException::endOfFile);
  EXPECT_EQ(std::string(font.szFaceA), std::string(31, 'F'));
  std::string expectedB;
  for (int i = 0; i < 15; ++i) expectedB += "\xCC\xE5";
  EXPECT_EQ(std::string(font.szFaceB), expectedB);
  EXPECT_EQ(font.nValueA, 48);
  EXPECT_EQ(font.nValueE, -1);

  // Ending inside the second face keeps its default.
  const Bytes stored = Store(SampleFont());
  for (size_t n : {size_t{68}, size_t{100}, size_t{131}}) {
    std::memset(&font, 0, sizeof font);
    EXPECT_EQ(LoadCause(Prefix(stored, n), font), CArchiveException::endOfFile);
    EXPECT_EQ(font.nVersion, 3);  // as read: the load did not complete
    EXPECT_STREQ(font.szFaceA, "Times New Roman");
    EXPECT_STREQ(font.szFaceB, "Arial");
  }
  // Ending between nValueD and nValueC: D is loaded, C keeps its default.
  EXPECT_EQ(LoadCause(Prefix(stored, 144), font), CArchiveException::endOfFile);
  EXPECT_EQ(font.nValueD, 2);
  EXPECT_EQ(font.nValueC, 0);
  for (size_t n = 0; n < stored.size(); ++n) {
    ASSERT_EQ(LoadCause(Prefix(stored, n), font), CArchiveException::endOfFile) << n;
  }
}

TEST(AttributesFont, WrongDirection) { EXPECT_EQ(DirectionCauses(SampleFont()), std::make_pair(2, 4)); }

// A file archive that ends inside a face name reports the end of data with the file's path.
TEST(AttributesFont, EndOfDataInATextFieldNamesTheFile) {
  char folder[] = "/tmp/kqattrXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string host = std::string(folder) + "/font.dat";
  const CString path = KQLibraryPath(host.c_str());
  const Bytes stored = Store(SampleFont());
  {
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
    file.Write(stored.data(), 40);
    file.Close();
  }
  CFile file;
  ASSERT_TRUE(file.Open(path, CFile::modeRead));
  CArchive ar(&file, CArchive::load);
  KQFontAttr font{};
  try {
    ar >> font;
    FAIL() << "loaded a truncated font";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    EXPECT_EQ(e.m_strFileName, path);
  }
  EXPECT_EQ(font.nVersion, 3);
  EXPECT_STREQ(font.szFaceA, "\xCB\xCE\xCC\xE5");
  ar.Abort();
  file.Close();
  unlink(host.c_str());
  rmdir(folder);
}

}  // namespace
