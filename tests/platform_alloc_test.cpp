// The Windows-shaped services under allocation failure, each allocation failed in turn: a
// function that reports errors by its result never raises, and answers either rightly or with
// its failure value and ERROR_NOT_ENOUGH_MEMORY; the class-library services raise
// CMemoryException (never std::bad_alloc).
#include "alloc_failure.h"
#include "platform_temp_folder.h"

#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

// Sweeps a call that reports by result: `call` returns its result text (empty on failure; copied
// with allocations paused), and
// the sweep checks each run against the unhindered answer. Each run is on a thread of its own
// so that a thread's first conversion (opening its converter) is swept too.
void SweepResult(const char* what, const std::function<bool(std::string&)>& call) {
  SCOPED_TRACE(what);
  std::string expected;
  std::thread([&] { ASSERT_TRUE(call(expected)); }).join();
  uint64_t failures = 0;
  alloc_failure::Sweep([&](uint64_t n) {
    bool reached = false;
    std::thread([&] {
      std::string got;
      bool ok = false;
      SetLastError(0);
      const alloc_failure::Outcome o = alloc_failure::RunArmed(n, [&] { ok = call(got); });
      const DWORD error = GetLastError();
      reached = o.reached;
      EXPECT_FALSE(o.memoryException) << "allocation " << n << " raised";
      if (ok) {
        EXPECT_EQ(got, expected) << "allocation " << n;
      } else {
        ++failures;
        EXPECT_TRUE(o.reached) << "allocation " << n;
        EXPECT_EQ(error, ERROR_NOT_ENOUGH_MEMORY) << "allocation " << n;
        EXPECT_EQ(got, "") << "allocation " << n;
      }
    }).join();
    return reached;
  });
  EXPECT_GT(failures, 0u);
}

void RemoveDirectoryOf(const CString& path) { rmdir(KQHostPath(path).GetString()); }

class PlatformAlloc : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    FILE* f = std::fopen(Host("Pendrax.Ini").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[SETUP]\r\nWaveDeviceName=Speakers\r\nOther=x\r\n[More]\r\nKey=Value\r\n", f);
    std::fclose(f);
    m_ini = Lib("Pendrax.Ini");
  }
  CString m_ini;
};

TEST_F(PlatformAlloc, CodePageConversionsReportMemoryByResult) {
  for (UINT cp : {936u, 1252u, 65001u}) {
    const std::string text = cp == 936 ? "\xCB\xCE\xCC\xE5 title" : cp == 1252 ? "caf\xE9" : "\xE2\x82\xAC 5";
    SweepResult(("MultiByteToWideChar " + std::to_string(cp)).c_str(), [&](std::string& out) {
      WCHAR units[64];
      const int n = MultiByteToWideChar(cp, 0, text.c_str(), -1, units, 64);
      if (n <= 0) return out.clear(), false;
      alloc_failure::Paused paused;  // the test's own copy
      out.assign(reinterpret_cast<const char*>(units), 2 * static_cast<size_t>(n));
      return true;
    });
    SweepResult(("WideCharToMultiByte " + std::to_string(cp)).c_str(), [&](std::string& out) {
      const WCHAR units[] = {0x5B8B, 0x4F53, 'a', 0xE9, 0x20AC, 0};
      char bytes[64];
      const int n = WideCharToMultiByte(cp, 0, units, -1, bytes, sizeof bytes, nullptr, nullptr);
      if (n <= 0) return out.clear(), false;
      alloc_failure::Paused paused;  // the test's own copy
      out.assign(bytes, static_cast<size_t>(n));
      return true;
    });
  }
}

// Setting a thread's code page opens its converter: it fails by its result (0), the thread's
// code page unchanged.
TEST(PlatformCodePageAlloc, SettingTheThreadCodePageReportsMemoryByResult) {
  SweepResult("KQSetThreadCodePage", [](std::string& out) {
    const UINT before = KQGetThreadCodePage();
    const UINT previous = KQSetThreadCodePage(936);
    const UINT now = KQGetThreadCodePage();
    alloc_failure::Paused paused;
    out = previous ? std::to_string(previous) + " -> " + std::to_string(now) : "";
    return previous != 0 || now != before;  // a failure that still changed the page shows here
  });
}

TEST_F(PlatformAlloc, ProfileReportsMemoryByResult) {
  const struct {
    const char* what;
    const char* section;
    const char* key;
  } cases[] = {{"value", "SETUP", "WaveDeviceName"}, {"key list", "SETUP", nullptr}, {"section list", nullptr, nullptr}};
  for (const auto& c : cases) {
    SweepResult(c.what, [&](std::string& out) {
      char text[128] = "untouched";
      const DWORD n = GetPrivateProfileStringA(c.section, c.key, "dflt", text, sizeof text, m_ini);
      alloc_failure::Paused paused;  // the test's own copy
      out.assign(text, n);
      return n > 0;
    });
  }
}

TEST(PlatformModuleAlloc, ModuleFileNamesReportMemoryByResult) {
  for (HMODULE module : {static_cast<HMODULE>(nullptr), KQGetLibraryModule()}) {
    SweepResult(module ? "library" : "executable", [&](std::string& out) {
      char name[4096];
      const DWORD n = GetModuleFileNameA(module, name, sizeof name);
      alloc_failure::Paused paused;  // the test's own copy
      out.assign(name, n);
      return n > 0;
    });
  }
}

// The file-system services map the path first; a failure to map it is reported as theirs.
TEST_F(PlatformAlloc, FileSystemServicesReportMemoryByResult) {
  const CString folder = Lib("made");
  const CString ini = m_ini;
  SweepResult("CreateDirectoryA", [&](std::string& out) {
    {
      alloc_failure::Paused paused;
      RemoveDirectoryOf(folder);
    }
    const BOOL made = CreateDirectoryA(folder, nullptr);
    alloc_failure::Paused paused;
    out = made ? "made" : "";
    return made != FALSE;
  });
  SweepResult("GetFileAttributesA", [&](std::string& out) {
    const DWORD attributes = GetFileAttributesA(ini);
    alloc_failure::Paused paused;
    out = attributes == INVALID_FILE_ATTRIBUTES ? "" : std::to_string(attributes);
    return attributes != INVALID_FILE_ATTRIBUTES;
  });
  // _access reports by errno, as the C run-time does.
  alloc_failure::Sweep([&](uint64_t n) {
    int result = 1;
    int error = 0;
    const alloc_failure::Outcome o = alloc_failure::RunArmed(n, [&] {
      errno = 0;
      result = _access(ini, 6);
      error = errno;
    });
    EXPECT_FALSE(o.memoryException);
    EXPECT_TRUE(result == 0 || (o.reached && result == -1 && error == ENOMEM)) << "allocation " << n;
  });
}

// The class-library string converting UTF-16 raises CMemoryException or holds the whole text.
TEST(PlatformStringAlloc, Utf16ConstructionRaisesOrIsWhole) {
  const WCHAR units[] = {'T', 'i', 't', 'l', 'e', ' ', 0xE9};
  const CString expected(units, 7);
  ASSERT_GT(expected.GetLength(), 6);
  alloc_failure::Sweep([&](uint64_t n) {
    CString made;
    const alloc_failure::Outcome o = alloc_failure::RunArmed(n, [&] { made = CString(units, 7); });
    if (o.memoryException) {
      EXPECT_TRUE(o.reached);
    } else {
      EXPECT_EQ(made, expected) << "allocation " << n;
    }
  });
}

}  // namespace
