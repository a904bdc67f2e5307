// A small program built against the installed library: it sets the video standard, composes a
// frame buffer and prints what it did. With --check it exits non-zero when a result is wrong.
#include <KQCommon/KQCommon.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  int failures = 0;
  auto expect = [&](bool ok, const char* what) {
    std::printf("%-48s %s\n", what, ok ? "ok" : "WRONG");
    if (!ok) ++failures;
  };

  InitSystemDatas();
  KQSetSystemType(3);
  std::printf("system type %d: %d x %d\n", KQGetSystemType(), KQGetSystemWidth(), KQGetSystemHeight());
  expect(KQGetSystemWidth() == 1920 && KQGetSystemHeight() == 1080, "system type 3 is 1920 x 1080");

  RECT a{0, 0, 100, 100}, b{50, 50, 200, 200}, r{};
  IntersectRect(&r, &a, &b);
  expect(r.left == 50 && r.right == 100, "rectangle intersection");

  return check && failures ? 1 : 0;
}
