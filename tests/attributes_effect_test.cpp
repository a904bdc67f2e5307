// The paint-layer records and KQColorAttr: defaults, images, version and reset rules.
#include "attributes_archive.h"

#include <random>

namespace {

// Gives the six fields consecutive values from base, so base 110 yields 110 to 115 and two swapped
// fields change the stored bytes.
KQArtProc SampleArtProc(LONG base) { return KQArtProc{base, base + 1, base + 2, base + 3, base + 4, base + 5}; }

// Appends 24 bytes, the six values in declaration order, and returns the same image so that the
// caller can chain whatever follows the art process in its layer.
Image& ArtProcImage(Image& image, const KQArtProc& a) {
  return image.I32(a.nValueA).I32(a.nValueB).I32(a.nValueC).I32(a.nValueD).I32(a.nValueE).I32(a.nValueF);
}

// Writes the literal kind 1 and one colour word whatever c.nKind holds, so it describes only
// colours made with kind 1. The result is 12 bytes: head, kind, colour.
Image& SingleColorImage(Image& image, const KQColor& c) { return image.I32(c.nHead).I32(1).U32(c.dwColor); }

// Each member draws its numbers from a hundred of its own (face 101 and up, around 201 and up,
// channelA 501 to 503), so a wrong value in a failed comparison tells which member it came from.
// The colours all have kind 1, which SampleColorAttrImage relies on.
KQColorAttr SampleColorAttr() {
  KQColorAttr attr{};
  attr.nVersion = 2;
  attr.face = {101, SingleColor(102, 0xFF0000FF), 103, SampleArtProc(110)};
  attr.around = {201, SingleColor(202, 0xFF00FF00), 203, 204, SampleArtProc(210), 205};
  attr.cube = {301, SingleColor(302, 0xFFFF0000), 303, 304, 305};
  attr.shadow = {401, SingleColor(402, 0x80000000), 403, 404, 405, 406};
  attr.channelA = SampleChannel(500, "Channel A");
  attr.channelB = SampleChannel(600, "B");
  attr.nValueA = 701;
  attr.nValueB = 702;
  attr.nValueC = 703;
  return attr;
}

// Builds the expected bytes without using the operators under test. nValueC is left out because it
// is not part of the archive layout. The chained calls append to the local image, and the return
// copies it out by value.
Image SampleColorAttrImage(const KQColorAttr& a) {
  Image image;
  image.I32(a.nVersion);
  // The layer's head is appended while the argument is evaluated, before SingleColorImage runs, so
  // it lands in front of the colour. The later layers use the same nesting.
  SingleColorImage(image.I32(a.face.nHead), a.face.color).I32(a.face.nFlag);
  ArtProcImage(image, a.face.artProc);
  SingleColorImage(image.I32(a.around.nHead), a.around.color).I32(a.around.nFlag).I32(a.around.nValueA);
  ArtProcImage(image, a.around.artProc).I32(a.around.nValueB);
  SingleColorImage(image.I32(a.cube.nHead), a.cube.color).I32(a.cube.nFlag).I32(a.cube.nValueA).I32(a.cube.nValueB);
  SingleColorImage(image.I32(a.shadow.nHead), a.shadow.color)
      .I32(a.shadow.nFlag)
      .I32(a.shadow.nValueA)
      .I32(a.shadow.nValueB)
      .I32(a.shadow.nValueC);
  ChannelImage(image, a.channelA);
  ChannelImage(image, a.channelB);
  return image.I32(a.nValueA).I32(a.nValueB);
}

TEST(AttributesEffect, ArtProcDefaultsAndImage) {
  KQArtProc artProc = SampleArtProc(50);
  // With no bytes to read, the load fails at its first value, so what is left in artProc is what
  // the loader put there beforehand. None of the sample's values 50 to 55 is a default.
  EXPECT_EQ(LoadCause(Bytes{}, artProc), CArchiveException::endOfFile);
  EXPECT_EQ(Store(artProc), Image().I32(1).I32(0).I32(1).I32(0).I32(2).I32(-1).bytes);

  const KQArtProc sample = SampleArtProc(-3);
  Image expected;
  EXPECT_EQ(Store(sample), ArtProcImage(expected, sample).bytes);
  EXPECT_EQ(Load(Store(sample), artProc), 0u);
  EXPECT_EQ(std::memcmp(&artProc, &sample, sizeof sample), 0);
}

// k is the archive size of the colour alone; the constant added to it is the rest of the layer.
// For the face that is head 4, flag 4 and art process 24, making 32, so a kind 1 colour gives 44
// bytes and a kind 0 colour, which is only a header, gives 40.
TEST(AttributesEffect, LayerImagesGrowWithTheColour) {
  const struct {
    LONG kind;
    size_t k;
  } kinds[] = {{0, 8}, {1, 12}, {2, 212}, {16, 548}, {32, 530}};
  for (const auto& c : kinds) {
    KQColor color{};
    color.nKind = c.kind;
    KQFaceAttr face{1, color, 2, SampleArtProc(3)};
    KQAroundAttr around{1, color, 2, 3, SampleArtProc(4), 5};
    KQCubeAttr cube{1, color, 2, 3, 4};
    KQShadowAttr shadow{1, color, 2, 3, 4, 5};
    EXPECT_EQ(Store(face).size(), 32 + c.k);
    EXPECT_EQ(Store(around).size(), 40 + c.k);
    EXPECT_EQ(Store(cube).size(), 16 + c.k);
    EXPECT_EQ(Store(shadow).size(), 20 + c.k);
  }

  // Negative numbers throughout the plain fields check that signs survive both the store and the
  // load.
  const KQAroundAttr around{-1, SingleColor(-2, 0x01020304), -3, -4, SampleArtProc(-10), -5};
  Image expected;
  SingleColorImage(expected.I32(-1), around.color).I32(-3).I32(-4);
  ArtProcImage(expected, around.artProc).I32(-5);
  EXPECT_EQ(Store(around), expected.bytes);
  KQAroundAttr loaded{};
  EXPECT_EQ(Load(expected.bytes, loaded), 0u);
  EXPECT_EQ(Store(loaded), expected.bytes);
}

// A load that ends at once shows the defaults each loader puts in place; the colour keeps what it
// held (its loader sets none) and so does the art process, whose loader was never reached.
TEST(AttributesEffect, LayerDefaultsBeforeLoading) {
  const KQColor old = SingleColor(77, 0xDEADBEEF);
  const KQArtProc oldArt = SampleArtProc(90);
  // 9 is not a default of any layer field, so a default found after the failed load must have been
  // written by the loader.
  KQFaceAttr face{9, old, 9, oldArt};
  KQAroundAttr around{9, old, 9, 9, oldArt, 9};
  KQCubeAttr cube{9, old, 9, 9, 9};
  KQShadowAttr shadow{9, old, 9, 9, 9, 9};
  EXPECT_EQ(LoadCause(Bytes{}, face), CArchiveException::endOfFile);
  EXPECT_EQ(LoadCause(Bytes{}, around), CArchiveException::endOfFile);
  EXPECT_EQ(LoadCause(Bytes{}, cube), CArchiveException::endOfFile);
  EXPECT_EQ(LoadCause(Bytes{}, shadow), CArchiveException::endOfFile);
  EXPECT_EQ((std::vector<LONG>{face.nHead, face.nFlag}), (std::vector<LONG>{1, 1}));
  EXPECT_EQ((std::vector<LONG>{around.nHead, around.nFlag, around.nValueA, around.nValueB}),
            (std::vector<LONG>{1, 0, 2, 0}));
  EXPECT_EQ((std::vector<LONG>{cube.nHead, cube.nFlag, cube.nValueA, cube.nValueB}), (std::vector<LONG>{1, 0, 4, 0}));
  EXPECT_EQ((std::vector<LONG>{shadow.nHead, shadow.nFlag, shadow.nValueA, shadow.nValueB, shadow.nValueC}),
            (std::vector<LONG>{1, 0, 4, 0, 5}));
  for (const KQColor* c : {&face.color, &around.color, &cube.color, &shadow.color}) {
    EXPECT_EQ(std::memcmp(c, &old, sizeof old), 0);
  }
  EXPECT_EQ(std::memcmp(&face.artProc, &oldArt, sizeof oldArt), 0);
  EXPECT_EQ(std::memcmp(&around.artProc, &oldArt, sizeof oldArt), 0);

  // Ending inside the art process: its defaults are in place for the fields not read.
  KQFaceAttr stored{5, SingleColor(6, 7), 8, SampleArtProc(20)};
  // The prefix below is 28 bytes: head 4, colour 12, flag 4 and two of the six art process values.
  // nValueA and nValueB therefore come from the bytes (20 and 21), while the fields from nValueC
  // on change from the old 92 to 95 to the defaults, because this time the art process loader was
  // reached.
  const Bytes bytes = Store(stored);
  EXPECT_EQ(LoadCause(Prefix(bytes, 4 + 12 + 4 + 8), face), CArchiveException::endOfFile);
  EXPECT_EQ(face.nFlag, 8);
  EXPECT_EQ(face.artProc.nValueA, 20);
  EXPECT_EQ(face.artProc.nValueB, 21);
  EXPECT_EQ(face.artProc.nValueC, 1);
  EXPECT_EQ(face.artProc.nValueF, -1);
}

TEST(AttributesColorAttr, FourSingleColourLayersMake1232Bytes) {
  const KQColorAttr attr = SampleColorAttr();
  const Bytes stored = Store(attr);
  ASSERT_EQ(stored.size(), 1232u);
  // The total is 160 bytes of version and layers, two channels of 532 and the two final values:
  // 160 + 1064 + 8 = 1232.
  EXPECT_EQ(stored, SampleColorAttrImage(attr).bytes);
  // 4 + 44 + 52 + 28 + 32: the channels start at 160.
  EXPECT_EQ(U32At(stored, 160), 501u);
  EXPECT_EQ(U32At(stored, 160 + 532), 601u);
  EXPECT_EQ(U32At(stored, 1224), 701u);
  EXPECT_EQ(U32At(stored, 1228), 702u);

  KQColorAttr loaded;
  // The fill pattern makes any field that the load skips show up when the record is stored again.
  std::memset(&loaded, 0x33, sizeof loaded);
  EXPECT_EQ(Load(stored, loaded), 0u);
  // Whole images can be compared here because the sample already has version 2, the version a
  // complete load leaves behind.
  EXPECT_EQ(Store(loaded), stored);
  // The sample held 703 and the fill 0x33333333; since the value is not in the archive, 0 can only
  // come from the loader's reset.
  EXPECT_EQ(loaded.nValueC, 0);
  EXPECT_STREQ(loaded.channelA.szName, "Channel A");
}

TEST(AttributesColorAttr, VersionRules) {
  KQColorAttr attr = SampleColorAttr();
  attr.nVersion = 1;
  const Bytes first = Store(attr);
  EXPECT_EQ(U32At(first, 0), 1u);

  // The stored version selects nothing; a complete load leaves 2.
  for (LONG stored : {1, 2, 7, 0, -1}) {
    Bytes bytes = first;
    bytes[0] = static_cast<BYTE>(stored);
    // Extends the low byte to a little-endian 32-bit value: 7 becomes 07 00 00 00 and -1 becomes
    // FF FF FF FF. This works only for versions that fit in one signed byte.
    bytes[1] = bytes[2] = bytes[3] = stored < 0 ? 0xFF : 0;
    KQColorAttr loaded{};
    // A value other than 0, so that the reset during the load is visible.
    loaded.nValueC = 99;
    EXPECT_EQ(Load(bytes, loaded), 0u);
    EXPECT_EQ(loaded.nVersion, 2);
    EXPECT_EQ(loaded.nValueC, 0);
    // Stored again, the same bytes but for the version.
    Bytes second = Store(loaded);
    EXPECT_EQ(U32At(second, 0), 2u);
    // Versions 1 and 2 differ only in their lowest byte, so copying that byte makes the images
    // comparable as a whole.
    second[0] = first[0];
    EXPECT_EQ(second, first);
  }

  // nValueC is never stored.
  attr.nValueC = 12345;
  EXPECT_EQ(Store(attr), first);
}

// A failed load keeps the reset values in the members not yet read and the version as read.
TEST(AttributesColorAttr, FailedLoadLeavesResetValues) {
  const KQColorAttr sample = SampleColorAttr();
  const Bytes stored = Store(sample);
  const KQColor oldColor = SingleColor(55, 0x55555555);
  const KQArtProc oldArt = SampleArtProc(800);

  KQColorAttr attr{};
  // Restores the starting state before a load: 0x44 bytes in the plain fields, which match no
  // reset value, and recognisable old values in the colours and art processes, which the reset
  // must not touch.
  auto fill = [&] {
    std::memset(&attr, 0x44, sizeof attr);
    attr.around.color = attr.cube.color = attr.shadow.color = attr.face.color = oldColor;
    attr.face.artProc = attr.around.artProc = oldArt;
  };

  fill();
  // Three bytes are one short of the version, so no value is read and everything checked below was
  // set before the first read. The version shows its reset value 1, not the 2 of a complete load.
  EXPECT_EQ(LoadCause(Prefix(stored, 3), attr), CArchiveException::endOfFile);
  EXPECT_EQ(attr.nVersion, 1);
  EXPECT_EQ(attr.face.nHead, 1);
  EXPECT_EQ(attr.face.nFlag, 1);
  EXPECT_EQ((std::vector<LONG>{attr.around.nHead, attr.around.nFlag, attr.around.nValueA, attr.around.nValueB}),
            (std::vector<LONG>{1, 0, 2, 0}));
  EXPECT_EQ((std::vector<LONG>{attr.cube.nHead, attr.cube.nFlag, attr.cube.nValueA, attr.cube.nValueB}),
            (std::vector<LONG>{1, 0, 4, 0}));
  EXPECT_EQ((std::vector<LONG>{attr.shadow.nHead, attr.shadow.nFlag, attr.shadow.nValueA, attr.shadow.nValueB,
                               attr.shadow.nValueC}),
            (std::vector<LONG>{1, 0, 4, 0, 5}));
  // These values come from the reset in the KQColorAttr loader; the channel's own loader sets no
  // defaults.
  for (const KQChannel* c : {&attr.channelA, &attr.channelB}) {
    EXPECT_EQ(c->nValueA, 1);
    EXPECT_EQ(c->nValueB, 65535);
    EXPECT_STREQ(c->szName, "");
    EXPECT_EQ(c->nValueC, 5);
  }
  EXPECT_EQ((std::vector<LONG>{attr.nValueA, attr.nValueB, attr.nValueC}), (std::vector<LONG>{-1, 0, 0}));
  // The reset leaves colours and art processes to their own loaders.
  EXPECT_EQ(std::memcmp(&attr.shadow.color, &oldColor, sizeof oldColor), 0);
  EXPECT_EQ(std::memcmp(&attr.around.artProc, &oldArt, sizeof oldArt), 0);

  // Ending inside channelB: everything before it is loaded, the version stays as read.
  fill();
  // channelB starts at 692, so the 792 bytes hold its first two values and 92 bytes of its name. A
  // name is taken only when its whole field could be read, so szName keeps the empty reset text.
  EXPECT_EQ(LoadCause(Prefix(stored, 160 + 532 + 100), attr), CArchiveException::endOfFile);
  EXPECT_EQ(attr.nVersion, sample.nVersion);
  EXPECT_EQ(attr.shadow.nValueC, 406);
  EXPECT_EQ(attr.shadow.color.dwColor, 0x80000000u);
  EXPECT_STREQ(attr.channelA.szName, "Channel A");
  EXPECT_EQ(attr.channelB.nValueA, 601);
  EXPECT_EQ(attr.channelB.nValueB, 602);
  EXPECT_STREQ(attr.channelB.szName, "");
  EXPECT_EQ(attr.channelB.nValueC, 5);
  EXPECT_EQ(attr.nValueA, -1);

  // Every shorter prefix fails with cause 3.
  for (size_t n = 0; n < stored.size(); ++n) {
    ASSERT_EQ(LoadCause(Prefix(stored, n), attr), CArchiveException::endOfFile) << n;
  }
}

// Random records, every bit pattern of the numbers (NaNs, infinities, negative zero) and random
// kinds and names: a round trip changes nothing but nVersion and nValueC. Loading into a copy of
// the original keeps the payload bytes outside each loaded variant equal as well.
TEST(AttributesColorAttr, RandomRoundTripsAreBitExact) {
  CodePageScope cp(1252);
  // The fixed seed gives the same sequence in each run, so the round number printed on a failure
  // is enough to reproduce it.
  std::mt19937 rng(20261222);
  // Lengths run from 0 to 259, leaving room for the terminator in the 260-byte field. The bytes 1
  // to 127 contain no zero, which would end the name early, and stay in ASCII, so conversion to
  // units and back returns them unchanged. Bytes behind the terminator keep their random content.
  auto randomName = [&](char* name) {
    const int length = static_cast<int>(rng() % 260);
    for (int i = 0; i < length; ++i) name[i] = static_cast<char>(1 + rng() % 127);
    name[length] = '\0';
  };
  // Randomises the whole object first and then sets a listed kind. A name is made valid only in
  // the variant that kind selects: random bytes there might lack a terminator or not survive
  // conversion, and writing the other variant's name could overwrite payload.
  auto randomColor = [&](KQColor& color) {
    static const LONG kinds[] = {1, 2, 4, 8, 16, 32, 0, 3, 64};
    for (size_t i = 0; i < sizeof color; ++i) reinterpret_cast<BYTE*>(&color)[i] = static_cast<BYTE>(rng());
    color.nKind = kinds[rng() % 9];
    if (color.nKind == 16) randomName(color.channel.szName);
    if (color.nKind == 32) randomName(color.szName);
  };
  for (int round = 0; round < 300; ++round) {
    KQColorAttr attr;
    // Covers the plain numbers of the record; the colours and names are then given usable content
    // by the calls below.
    for (size_t i = 0; i < sizeof attr; ++i) reinterpret_cast<BYTE*>(&attr)[i] = static_cast<BYTE>(rng());
    randomColor(attr.face.color);
    randomColor(attr.around.color);
    randomColor(attr.cube.color);
    randomColor(attr.shadow.color);
    randomName(attr.channelA.szName);
    randomName(attr.channelB.szName);

    KQColorAttr loaded = attr;
    const Bytes stored = Store(attr);
    ASSERT_EQ(Load(stored, loaded), 0u);
    EXPECT_EQ(loaded.nVersion, 2);
    EXPECT_EQ(loaded.nValueC, 0);
    // Puts back the two fields that a load sets by rule, so that one memcmp can cover the whole
    // object. That comparison also requires the load to leave the bytes behind each name's
    // terminator alone.
    loaded.nVersion = attr.nVersion;
    loaded.nValueC = attr.nValueC;
    ASSERT_EQ(std::memcmp(&loaded, &attr, sizeof attr), 0) << "round " << round;
  }
}

// Each layer is tried separately because the whole record already fails at its version, before any
// layer is reached. The loaded record is not requested, as these loaders put defaults in place
// before the failing read and it would differ from the source.
TEST(AttributesColorAttr, WrongDirection) {
  const KQColorAttr attr = SampleColorAttr();
  EXPECT_EQ(DirectionCauses(attr), std::make_pair(2, 4));
  EXPECT_EQ(DirectionCauses(attr.face), std::make_pair(2, 4));
  EXPECT_EQ(DirectionCauses(attr.around), std::make_pair(2, 4));
  EXPECT_EQ(DirectionCauses(attr.cube), std::make_pair(2, 4));
  EXPECT_EQ(DirectionCauses(attr.shadow), std::make_pair(2, 4));
  EXPECT_EQ(DirectionCauses(attr.face.artProc), std::make_pair(2, 4));
}

}  // namespace
