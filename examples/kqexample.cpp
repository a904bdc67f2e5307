// A small program built against the installed library: it checks the library's version, sets the
// video standard, composes a frame buffer, round-trips values through an archive in memory and
// prints what it did. With --check it exits non-zero when a result is wrong.
#include <KQCommon/KQCommon.h>

#include <cstdio>
#include <cstring>

#ifdef KQEXAMPLE_MIN_CPLUSPLUS
static_assert(__cplusplus >= KQEXAMPLE_MIN_CPLUSPLUS, "compiled with an older C++ standard than asked for");
#endif

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  int failures = 0;
  auto expect = [&](bool ok, const char* what) {
    std::printf("%-52s %s\n", what, ok ? "ok" : "WRONG");
    if (!ok) ++failures;
  };

  const DWORD version = KQGetVersion();
  std::printf("KQCommon %u.%u.%u (built against %d.%d.%d), C++ %ld\n", unsigned(version >> 16),
              unsigned((version >> 8) & 0xFF), unsigned(version & 0xFF), KQCOMMON_VERSION_MAJOR,
              KQCOMMON_VERSION_MINOR, KQCOMMON_VERSION_PATCH, static_cast<long>(__cplusplus));
  // A program runs with a library of its major version that is at least as new as its headers.
  expect(version >> 16 == KQCOMMON_VERSION_MAJOR && version >= KQCOMMON_VERSION, "library version fits the headers");

  InitSystemDatas();
  KQSetSystemType(3);
  std::printf("system type %d: %d x %d\n", KQGetSystemType(), KQGetSystemWidth(), KQGetSystemHeight());
  expect(KQGetSystemWidth() == 1920 && KQGetSystemHeight() == 1080, "system type 3 selects 1920 x 1080");

  CKQBuffer frame(KQGetSystemWidth(), KQGetSystemHeight());
  frame.ColorBar(nullptr);
  expect(frame.m_pBits[0] == 0xFFFFFFFFu && frame.m_pBits[1919] == 0xFF000000u, "colour bars: white to black");

  CMemFile memory;
  CString title("On air");
  {
    CArchive out(&memory, CArchive::store);
    out << title << static_cast<DWORD>(frame.m_pBits[300]) << 2.5;
    out.Close();
  }
  memory.SeekToBegin();
  CString loadedTitle;
  DWORD loadedPixel = 0;
  double loadedValue = 0;
  {
    CArchive in(&memory, CArchive::load);
    in >> loadedTitle >> loadedPixel >> loadedValue;
  }
  std::printf("archive of %u bytes read back: \"%s\", 0x%08X, %.1f\n", static_cast<unsigned>(memory.GetLength()),
              loadedTitle.GetString(), loadedPixel, loadedValue);
  expect(loadedTitle == title && loadedPixel == 0xFFBFBF00u && loadedValue == 2.5, "archive round trip");

  return check && failures ? 1 : 0;
}
