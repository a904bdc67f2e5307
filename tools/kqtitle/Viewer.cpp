/*
 * Opens a window, stretches each given frame over its client area and keeps the frame's address,
 * so that Linger can redraw it on paint events; the frame must outlive that loop.
 */
#include "Viewer.h"

#include <cstdlib>

Viewer::~Viewer() {
  if (window_) DestroyWindow(window_);
}

bool Viewer::Open(int width, int height, std::string& error) {
  if (!std::getenv("DISPLAY")) {
    error = "no display (DISPLAY is not set)";
    return false;
  }
  window_ = KQCreateWindow(nullptr, "kqtitle", width, height);
  if (!window_) error = "the X display cannot be opened";
  return window_ != nullptr;
}

void Viewer::Show(CKQBuffer& frame) {
  shown_ = &frame;
  RECT client{};
  GetClientRect(window_, &client);
  HDC dc = GetDC(window_);
  frame.StretchBltToDC(dc, &client, nullptr, SRCCOPY);
  ReleaseDC(window_, dc);
}

void Viewer::Linger() {
  for (;;) {
    const int event = KQWaitWindowEvent(window_);
    if (event == KQ_WINDOW_CLOSE || event == KQ_WINDOW_ERROR) return;
    // Null until the first Show, when there is nothing to redraw.
    if (event == KQ_WINDOW_PAINT && shown_) Show(*shown_);
  }
}
