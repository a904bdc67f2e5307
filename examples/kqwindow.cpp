// kqwindow: a composed frame shown in a window, the way a preview monitor of a titling program
// shows it: unscaled with BitBltToDC, redrawn whenever the window needs painting.
//
//   kqwindow [--check]
//
// Close the window (or press Escape or Q) to quit. --check shows the frame once and closes the
// window; it exits non-zero when the window cannot be opened or refuses the frame.
#include <KQCommon/KQCommon.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool check = argc > 1 && !std::strcmp(argv[1], "--check");

  InitSystemDatas();  // 720 x 576
  CKQBuffer frame(KQGetSystemWidth(), KQGetSystemHeight());
  frame.ColorBar(nullptr);
  // A translucent box over the bars (right and bottom edges exclusive).
  const RECT box{80, 360, 640, 480};
  frame.MixColor(0xA0000000, &box, BLT_MIX, FIELD_BOTH);

  // The window's drawing area has the frame's size; null: the display DISPLAY names.
  HWND window = KQCreateWindow(nullptr, "kqwindow", frame.m_nWidth, frame.m_nHeight);
  if (!window) {
    const DWORD reason = GetLastError();
    std::fprintf(stderr, "kqwindow: cannot open a window (%s, error %u)\n",
                 reason == ERROR_DEVICE_NOT_CONNECTED ? "no display" : "refused", static_cast<unsigned>(reason));
    return 1;
  }
  HDC dc = GetDC(window);
  const POINT origin{0, 0};
  // Null source rectangle: the whole frame, its top left corner at origin.
  auto show = [&] { return frame.BitBltToDC(dc, &origin, nullptr) == 1; };
  int status = 0;
  if (check) {
    const bool shown = show();
    std::printf("%d x %d frame shown in a window: %s\n", frame.m_nWidth, frame.m_nHeight, shown ? "ok" : "WRONG");
    status = shown ? 0 : 1;
  } else {
    for (int event; (event = KQWaitWindowEvent(window)) != KQ_WINDOW_CLOSE && event != KQ_WINDOW_ERROR;) {
      if (event == KQ_WINDOW_PAINT) show();
    }
  }
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return status;
}
