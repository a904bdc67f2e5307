// A host program with Windows shims of its own, as a ported program often has, linked so that it
// exports them (-rdynamic). The library's operations must still reach the library's own
// rectangle, last-error and critical-section functions: the shims below break every one of
// them and count their calls, so any call that lands here shows up as a wrong result and a
// non-zero count.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
std::atomic<int> g_shimCalls{0};
}  // namespace

// The host's own definitions of names the library also defines and uses inside itself.
BOOL IntersectRect(RECT* dst, const RECT*, const RECT*) {
  ++g_shimCalls;
  SetRectEmpty(dst);
  return FALSE;
}
BOOL IsRectEmpty(const RECT*) {
  ++g_shimCalls;
  return TRUE;
}
void SetLastError(DWORD) { ++g_shimCalls; }
DWORD GetLastError() {
  ++g_shimCalls;
  return 0xDEAD;
}
void EnterCriticalSection(CRITICAL_SECTION*) { ++g_shimCalls; }
BOOL TryEnterCriticalSection(CRITICAL_SECTION*) {
  ++g_shimCalls;
  return FALSE;
}
void LeaveCriticalSection(CRITICAL_SECTION*) { ++g_shimCalls; }

namespace {

class HostShims : public ::testing::Test {
 protected:
  void SetUp() override {
    g_shimCalls = 0;
    // The shims really are the host's: a call from here lands in them.
    RECT a{0, 0, 4, 4}, b{1, 1, 3, 3}, r{};
    ASSERT_FALSE(IntersectRect(&r, &a, &b));
    ASSERT_EQ(g_shimCalls.exchange(0), 1);
  }
  void TearDown() override { EXPECT_EQ(g_shimCalls.load(), 0) << "the library called a host shim"; }
};

TEST_F(HostShims, BlitsAndStretchesUseTheLibrarysRectangles) {
  CKQBuffer frame(8, 8);
  frame.ClearAll(0xFF000000, nullptr, FIELD_BOTH);
  const RECT inner{2, 2, 6, 6};
  frame.ClearAll(0xFF112233, &inner, FIELD_BOTH);  // clipped through IntersectRect
  EXPECT_EQ(frame.m_pBits[2 * 8 + 2], 0xFF112233u);
  EXPECT_EQ(frame.m_pBits[1 * 8 + 1], 0xFF000000u);

  CKQBuffer layer(2, 2);
  layer.ClearAll(0xFFA0B0C0, nullptr, FIELD_BOTH);
  ASSERT_EQ(frame.BitBlt(6, 0, &layer, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH), 1);
  EXPECT_EQ(frame.m_pBits[0 * 8 + 6], 0xFFA0B0C0u);
  EXPECT_EQ(frame.m_pBits[1 * 8 + 7], 0xFFA0B0C0u);

  CKQBuffer stretched(8, 8);
  stretched.ClearAll(0xFF000000, nullptr, FIELD_BOTH);
  ASSERT_EQ(stretched.StretchBlt(0, 0, 4, 4, &layer, 0, 0, 2, 2, BLT_COPY, 255, nullptr, FIELD_BOTH), 1);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const DWORD pixel = stretched.m_pBits[y * 8 + x];
      if (x < 4 && y < 4) {
        // A uniform source stays within a few steps of its colour under the bilinear rounding.
        for (int shift = 0; shift < 32; shift += 8) {
          const int want = (0xFFA0B0C0u >> shift) & 0xFF, got = (pixel >> shift) & 0xFF;
          EXPECT_LE(std::abs(want - got), 4) << "pixel " << x << "," << y;
        }
      } else {
        EXPECT_EQ(pixel, 0xFF000000u) << "pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(HostShims, ProfileReadSetsTheLibrarysLastError) {
  char folder[] = "/tmp/kqshimsXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/Pendrax.Ini";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("[SETUP]\r\nWaveDeviceName=Studio A\r\n", f);
  std::fclose(f);

  char value[64];
  EXPECT_EQ(GetPrivateProfileStringA("SETUP", "WaveDeviceName", "", value, sizeof value, file.c_str()), 8u);
  EXPECT_STREQ(value, "Studio A");
  // A missing key gives the default and ERROR_FILE_NOT_FOUND in the library's own last error,
  // which this host can only read through the library's symbol.
  EXPECT_EQ(GetPrivateProfileStringA("SETUP", "Missing", "none", value, sizeof value, file.c_str()), 4u);
  EXPECT_STREQ(value, "none");
  void* library = dlopen(KQ_LIBRARY_SONAME, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto libraryGetLastError = reinterpret_cast<DWORD (*)()>(dlsym(library, "_Z12GetLastErrorv"));
  ASSERT_NE(libraryGetLastError, nullptr);
  EXPECT_EQ(libraryGetLastError(), ERROR_FILE_NOT_FOUND);
  dlclose(library);
  std::remove(file.c_str());
  rmdir(folder);
}

// Whether a guard on another thread gets the section without waiting.
bool TakenByOtherThread(CKQBuffer& frame, CCriticalSection& section) {
  bool taken = false;
  std::thread([&] { taken = KQCSLockedBuffer(&frame, &section, 1).m_pLock == &section; }).join();
  return taken;
}

TEST_F(HostShims, LockedBufferUsesTheLibrarysCriticalSections) {
  CKQBuffer frame(4, 4);
  CCriticalSection section;
  {
    KQCSLockedBuffer waiting(&frame, &section, 0);
    EXPECT_EQ(waiting.m_pLock, &section);
    EXPECT_FALSE(TakenByOtherThread(frame, section));  // the section is really held
    KQCSLockedBuffer trying(&frame, &section, 1);       // re-entry on this thread
    EXPECT_EQ(trying.m_pLock, &section);
  }
  EXPECT_TRUE(TakenByOtherThread(frame, section));  // both guards left it
}

}  // namespace
