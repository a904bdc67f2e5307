// KQChannel and KQColor: archive images, round trips, text fields, direction and end-of-data
// errors.
#include "attributes_archive.h"

#include <cmath>
#include <limits>

namespace {

KQColor RampColor(LONG kind) {
  KQColor c{};
  c.nHead = -7;
  c.nKind = kind;
  for (int i = 0; i < 8; ++i) c.dwStopColor[i] = 0xFF000000u + i;
  for (int i = 0; i < 8; ++i) c.dStopPos[i] = i / 7.0;
  for (int i = 0; i < 7; ++i) c.dMidPos[i] = 0.5 + i;
  for (int i = 0; i < 5; ++i) c.nRampParam[i] = -100 * i;
  for (int i = 0; i < 4; ++i) c.fPoint[i] = {1.5f * i, -2.25f * i};
  return c;
}

Image RampImage(const KQColor& c) {
  Image image;
  image.I32(c.nHead).I32(c.nKind);
  for (DWORD v : c.dwStopColor) image.U32(v);
  for (double v : c.dStopPos) image.F64(v);
  for (double v : c.dMidPos) image.F64(v);
  for (LONG v : c.nRampParam) image.I32(v);
  for (const KQFloatPoint& p : c.fPoint) image.F32(p.x).F32(p.y);
  return image;
}

TEST(AttributesChannel, ImageIs532BytesWithTheNameAtOffset8) {
  const KQChannel channel = SampleChannel(0x10000000, "Key");
  Image expected;
  ChannelImage(expected, channel);
  const Bytes stored = Store(channel);
  ASSERT_EQ(stored.size(), 532u);
  EXPECT_EQ(stored, expected.bytes);
  EXPECT_EQ(U32At(stored, 528), 0x10000003u);
  EXPECT_EQ(stored[8], 'K');
  EXPECT_EQ(stored[9], 0);

  KQChannel loaded;
  std::memset(&loaded, 0x5A, sizeof loaded);
  EXPECT_EQ(Load(stored, loaded), 0u);
  EXPECT_EQ(loaded.nValueA, channel.nValueA);
  EXPECT_EQ(loaded.nValueB, channel.nValueB);
  EXPECT_STREQ(loaded.szName, "Key");
  EXPECT_EQ(loaded.nValueC, channel.nValueC);
}

TEST(AttributesColor, ArchiveSizeFollowsTheKind) {
  const struct {
    LONG kind;
    size_t size;
  } cases[] = {{1, 12}, {2, 212}, {4, 212}, {8, 212}, {16, 548}, {32, 530}, {0, 8},
               {3, 8},  {6, 8},   {64, 8},  {-1, 8},  {33, 8}};
  for (const auto& c : cases) {
    KQColor color = RampColor(c.kind);
    const Bytes stored = Store(color);
    EXPECT_EQ(stored.size(), c.size) << "kind " << c.kind;
    EXPECT_EQ(U32At(stored, 4), static_cast<uint32_t>(c.kind));
    // The loaded kind decides how many bytes belong to the record.
    Bytes followed = stored;
    followed.insert(followed.end(), {1, 2, 3});
    KQColor loaded{};
    EXPECT_EQ(Load(followed, loaded), 3u) << "kind " << c.kind;
  }
}

TEST(AttributesColor, ImagesOfEveryPayload) {
  const KQColor single = SingleColor(0x01020304, 0xAABBCCDD);
  EXPECT_EQ(Store(single), (Bytes{4, 3, 2, 1, 1, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA}));

  for (LONG kind : {2, 4, 8}) {
    const KQColor ramp = RampColor(kind);
    const Bytes stored = Store(ramp);
    EXPECT_EQ(stored, RampImage(ramp).bytes) << "kind " << kind;
    // Offsets of the layout table: colours at 8, positions at 40, mid points at 104,
    // parameters at 160, points at 180.
    EXPECT_EQ(U32At(stored, 8 + 7 * 4), 0xFF000007u);
    double pos7;
    std::memcpy(&pos7, &stored[40 + 7 * 8], 8);
    EXPECT_EQ(pos7, 1.0);
    double mid0;
    std::memcpy(&mid0, &stored[104], 8);
    EXPECT_EQ(mid0, 0.5);
    EXPECT_EQ(static_cast<int32_t>(U32At(stored, 160 + 4 * 4)), -400);
    float y3;
    std::memcpy(&y3, &stored[180 + 7 * 4], 4);
    EXPECT_EQ(y3, -6.75f);
  }

  KQColor channelKind{};
  channelKind.nHead = 5;
  channelKind.nKind = 16;
  channelKind.nValueA = -2;
  channelKind.nValueB = 0x7FFFFFFF;
  channelKind.channel = SampleChannel(40, "Fill");
  Image expected16;
  expected16.I32(5).I32(16).I32(-2).I32(0x7FFFFFFF);
  ChannelImage(expected16, channelKind.channel);
  EXPECT_EQ(Store(channelKind), expected16.bytes);

  KQColor named{};
  named.nHead = 6;
  named.nKind = 32;
  named.wNumber = 0xBEEF;
  std::strcpy(named.szName, "Gold 2");
  const Bytes stored32 = Store(named);
  EXPECT_EQ(stored32, Image().I32(6).I32(32).U16(0xBEEF).Ascii("Gold 2", 260).bytes);
  EXPECT_EQ(stored32[10], 'G');
}

TEST(AttributesColor, RoundTripsEveryBit) {
  KQColor ramp = RampColor(4);
  ramp.dStopPos[0] = -0.0;
  ramp.dStopPos[1] = std::numeric_limits<double>::denorm_min();
  ramp.dStopPos[2] = -std::numeric_limits<double>::max();
  ramp.dStopPos[3] = std::numeric_limits<double>::infinity();
  ramp.dMidPos[0] = -0.0;
  ramp.dMidPos[1] = 1.0 / 3.0;
  ramp.fPoint[0].x = -0.0f;
  ramp.fPoint[0].y = std::numeric_limits<float>::denorm_min();
  ramp.fPoint[1].x = std::nextafter(1.0f, 2.0f);
  ramp.nRampParam[0] = INT32_MIN;
  ramp.dwStopColor[0] = 0xFFFFFFFF;

  KQColor loaded;
  std::memset(&loaded, 0xA5, sizeof loaded);
  EXPECT_EQ(Load(Store(ramp), loaded), 0u);
  EXPECT_EQ(loaded.nHead, ramp.nHead);
  EXPECT_EQ(loaded.nKind, 4);
  EXPECT_EQ(std::memcmp(loaded.dwStopColor, ramp.dwStopColor, 204), 0);
  EXPECT_TRUE(std::signbit(loaded.dStopPos[0]));
  EXPECT_TRUE(std::signbit(loaded.fPoint[0].x));
}

TEST(AttributesColor, LoadKeepsPayloadBytesOutsideTheLoadedVariant) {
  KQColor color = SingleColor(1, 0x12345678);
  color.dStopPos[0] = 2.5;
  // A kind without payload: only the header changes.
  EXPECT_EQ(Load(Image().I32(9).I32(3).bytes, color), 0u);
  EXPECT_EQ(color.nHead, 9);
  EXPECT_EQ(color.nKind, 3);
  EXPECT_EQ(color.dwColor, 0x12345678u);
  EXPECT_EQ(color.dStopPos[0], 2.5);
  // Kind 1 writes its one word; the rest of the ramp stays.
  EXPECT_EQ(Load(Image().I32(0).I32(1).U32(0xCAFEF00D).bytes, color), 0u);
  EXPECT_EQ(color.dwColor, 0xCAFEF00Du);
  EXPECT_EQ(color.dStopPos[0], 2.5);
}

TEST(AttributesTextField, EmptyAndFullNames) {
  KQChannel channel = SampleChannel(0, "");
  Bytes stored = Store(channel);
  EXPECT_EQ(Bytes(stored.begin() + 8, stored.begin() + 528), Bytes(520, 0));

  // 259 bytes and the terminator fill the 260 units exactly.
  std::memset(channel.szName, 'x', 259);
  channel.szName[259] = '\0';
  stored = Store(channel);
  ASSERT_EQ(stored.size(), 532u);
  for (int i = 0; i < 259; ++i) ASSERT_EQ(U32At(stored, 8 + 2 * i) & 0xFFFF, 'x') << i;
  EXPECT_EQ(stored[8 + 518], 0);
  EXPECT_EQ(stored[8 + 519], 0);
  KQChannel loaded{};
  Load(stored, loaded);
  EXPECT_EQ(std::string(loaded.szName), std::string(259, 'x'));

  // A name that lost its terminator in memory is stored as its first 259 bytes.
  std::memset(channel.szName, 'y', sizeof channel.szName);
  stored = Store(channel);
  EXPECT_EQ(stored.size(), 532u);
  Load(stored, loaded);
  EXPECT_EQ(std::string(loaded.szName), std::string(259, 'y'));
}

TEST(AttributesTextField, GbkNameUnderCodePage936AndOthers) {
  const char gbk[] = "\xCB\xCE\xCC\xE5";
  KQColor named{};
  named.nKind = 32;
  std::strcpy(named.szName, gbk);
  {
    CodePageScope cp(936);
    const Bytes stored = Store(named);
    EXPECT_EQ(stored, Image().I32(0).I32(32).U16(0).Units({0x5B8B, 0x4F53}, 260).bytes);
    KQColor loaded{};
    Load(stored, loaded);
    EXPECT_STREQ(loaded.szName, gbk);
  }
  {
    CodePageScope cp(1252);
    EXPECT_EQ(Store(named), Image().I32(0).I32(32).U16(0).Units({0xCB, 0xCE, 0xCC, 0xE5}, 260).bytes);
  }
  {
    CodePageScope cp(65001);  // not valid UTF-8: each byte becomes the replacement character
    EXPECT_EQ(Store(named), Image().I32(0).I32(32).U16(0).Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, 260).bytes);
  }
}

// Loading a name from stored units: the conversion of each case, and its cut to 259 bytes.
TEST(AttributesTextField, LoadedNamesAreBoundedAndTerminated) {
  const struct {
    UINT codePage;
    std::vector<uint16_t> units;
    std::string expected;
  } cases[] = {
      // No zero unit in the field: all 260 units count, then the text is cut to 259 bytes.
      {1252, std::vector<uint16_t>(260, 'b'), std::string(259, 'b')},
      // Units after the zero unit are ignored.
      {1252, {'o', 'k', 0, 'z', 'z'}, "ok"},
      // A character the code page cannot hold becomes "?".
      {1252, {'a', 0x4E2D, 'b'}, "a?b"},
      {936, {0x0E01, 'x'}, "?x"},
      {936, {'a', 0x4E2D, 'b'}, "a\xD6\xD0"
                                "b"},
      // Two-byte characters are cut whole: 130 of them need 260 bytes, 129 fit.
      {936, std::vector<uint16_t>(200, 0x5B8B), [] {
         std::string s;
         for (int i = 0; i < 129; ++i) s += "\xCB\xCE";
         return s;
       }()},
      // Three-byte UTF-8 characters: 86 fit in 258 bytes.
      {65001, std::vector<uint16_t>(260, 0x4E2D), [] {
         std::string s;
         for (int i = 0; i < 86; ++i) s += "\xE4\xB8\xAD";
         return s;
       }()},
      // A surrogate pair is one four-byte character: 64 pairs fit, never half of one.
      {65001, [] {
         std::vector<uint16_t> u;
         for (int i = 0; i < 130; ++i) u.insert(u.end(), {0xD83D, 0xDE00});
         return u;
       }(), [] {
         std::string s;
         for (int i = 0; i < 64; ++i) s += "\xF0\x9F\x98\x80";
         return s;
       }()},
      // An unpaired surrogate is replaced.
      {65001, {'a', 0xD800, 'b'}, "a\xEF\xBF\xBD"
                                  "b"},
      {1252, {0xDC00}, "?"},
  };
  for (const auto& c : cases) {
    CodePageScope cp(c.codePage);
    std::vector<uint16_t> units(c.units);
    units.resize(260, 0);
    KQColor loaded;
    std::memset(&loaded, 0x77, sizeof loaded);
    EXPECT_EQ(Load(Image().I32(1).I32(32).U16(3).Units(units, 260).bytes, loaded), 0u);
    EXPECT_EQ(loaded.szName, c.expected) << "code page " << c.codePage << ", first unit " << c.units[0];
    EXPECT_LE(std::strlen(loaded.szName), 259u);
  }
}

TEST(AttributesArchiveErrors, WrongDirection) {
  // Causes 2 and 4 at the first value; these loaders set no defaults, so nothing changes.
  const KQChannel channel = SampleChannel(0, "a");
  KQChannel channelIn{};
  EXPECT_EQ(DirectionCauses(channel, &channelIn), std::make_pair(2, 4));
  EXPECT_EQ(std::memcmp(&channelIn, &channel, sizeof channel), 0);
  for (LONG kind : {1, 2, 16, 32, 0}) {
    const KQColor color = RampColor(kind);
    KQColor colorIn{};
    EXPECT_EQ(DirectionCauses(color, &colorIn), std::make_pair(2, 4)) << "kind " << kind;
    EXPECT_EQ(std::memcmp(&colorIn, &color, sizeof color), 0);
  }
}

// Every truncation of every record kind ends the load with cause 3; what was read before the
// end keeps its new value, the rest its previous value.
TEST(AttributesArchiveErrors, EveryTruncationIsEndOfData) {
  std::vector<KQColor> colors = {SingleColor(1, 2), RampColor(2), RampColor(8)};
  KQColor withChannel{};
  withChannel.nKind = 16;
  withChannel.channel = SampleChannel(3, "c");
  KQColor named{};
  named.nKind = 32;
  std::strcpy(named.szName, "n");
  colors.push_back(withChannel);
  colors.push_back(named);
  for (const KQColor& color : colors) {
    const Bytes stored = Store(color);
    for (size_t n = 0; n < stored.size(); ++n) {
      KQColor loaded;
      std::memset(&loaded, 0xEE, sizeof loaded);
      ASSERT_EQ(LoadCause(Prefix(stored, n), loaded), CArchiveException::endOfFile)
          << "kind " << color.nKind << ", " << n << " bytes";
      EXPECT_EQ(loaded.nHead, n >= 4 ? color.nHead : static_cast<LONG>(0xEEEEEEEE));
    }
  }
  // A name is taken only whole.
  KQChannel channel = SampleChannel(0, "before");
  const Bytes stored = Store(SampleChannel(10, "after"));
  EXPECT_EQ(LoadCause(Prefix(stored, 527), channel), CArchiveException::endOfFile);
  EXPECT_EQ(channel.nValueA, 11);
  EXPECT_EQ(channel.nValueB, 12);
  EXPECT_STREQ(channel.szName, "before");
  EXPECT_EQ(channel.nValueC, 3);
  EXPECT_EQ(LoadCause(Prefix(stored, 530), channel), CArchiveException::endOfFile);
  EXPECT_STREQ(channel.szName, "after");
  EXPECT_EQ(channel.nValueC, 3);
}

TEST(AttributesArchiveErrors, OperatorsChainAndReturnTheArchive) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  const KQColor a = SingleColor(1, 2);
  const KQChannel b = SampleChannel(0, "b");
  EXPECT_EQ(&(ar << a << b << a), &ar);
  ar.Close();
  EXPECT_EQ(file.GetLength(), 12u + 532u + 12u);
}

}  // namespace
