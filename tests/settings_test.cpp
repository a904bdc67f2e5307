#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

// Runs first in its own process, so the load-time values are still in place.
TEST(Settings, LoadTimeValuesThenInitialise) {
  EXPECT_EQ(KQGetSystemBKColor(), 0x343434u);
  EXPECT_EQ(KQGetSystemWidth(), 0);
  EXPECT_EQ(KQGetSystemHeight(), 0);
  EXPECT_EQ(KQGetSystemType(), 0);
  EXPECT_EQ(KQGetSystemSelColor(), 0u);
  EXPECT_EQ(KQGetSystemBorderColor(), 0u);

  EXPECT_EQ(InitSystemDatas(), 1);
  EXPECT_EQ(KQGetSystemType(), 0);
  EXPECT_EQ(KQGetSystemWidth(), 720);
  EXPECT_EQ(KQGetSystemHeight(), 576);
  EXPECT_EQ(KQGetSystemBKColor(), 0x343434u);
  EXPECT_EQ(KQGetSystemSelColor(), 0x0066FFu);
  EXPECT_EQ(KQGetSystemBorderColor(), 0xC2C2C2u);
}

TEST(Settings, SystemTypeSelectsRaster) {
  struct Case { int type, width, height; };
  const Case cases[] = {{0, 720, 576},   {1, 720, 486},   {2, 720, 486},   {3, 1920, 1080},
                        {8, 1920, 1080}, {9, 1280, 720},  {13, 1280, 720}};
  for (const Case& c : cases) {
    KQSetSystemWidth(1);
    KQSetSystemHeight(1);
    KQSetSystemType(c.type);
    EXPECT_EQ(KQGetSystemType(), c.type);
    EXPECT_EQ(KQGetSystemWidth(), c.width) << "type " << c.type;
    EXPECT_EQ(KQGetSystemHeight(), c.height) << "type " << c.type;
  }
}

TEST(Settings, TypeOutsideTableKeepsRaster) {
  KQSetSystemType(8);
  for (int type : {14, -1, 1000}) {
    KQSetSystemType(type);
    EXPECT_EQ(KQGetSystemType(), type);
    EXPECT_EQ(KQGetSystemWidth(), 1920);
    EXPECT_EQ(KQGetSystemHeight(), 1080);
  }
}

TEST(Settings, SettersStoreUnchanged) {
  KQSetSystemType(3);
  KQSetSystemWidth(1024);
  EXPECT_EQ(KQGetSystemType(), 3);
  EXPECT_EQ(KQGetSystemWidth(), 1024);
  KQSetSystemHeight(-7);
  EXPECT_EQ(KQGetSystemHeight(), -7);
  KQSetSystemType(0);
  EXPECT_EQ(KQGetSystemWidth(), 720);
  EXPECT_EQ(KQGetSystemHeight(), 576);

  KQGetSystemBorderColor(0xDEADBEEFu);
  EXPECT_EQ(KQGetSystemBorderColor(), 0xDEADBEEFu);
  KQSetSystemBKColor(0x12345678u);
  EXPECT_EQ(KQGetSystemBKColor(), 0x12345678u);
  KQSetSystemSelColor(0xFFFFFFFFu);
  EXPECT_EQ(KQGetSystemSelColor(), 0xFFFFFFFFu);
}

TEST(LibraryEntry, LibraryFileHoldsTheBuildMarker) {
  char name[4096] = {};
  ASSERT_GT(GetModuleFileNameA(KQGetLibraryModule(), name, sizeof name), 0u);
  std::ifstream file(KQHostPath(name).GetString(), std::ios::binary);
  ASSERT_TRUE(file) << name;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("PendraxBuildNumber00000000EndOfBuildNumber"), std::string::npos);
}
