// A window on the X display that shows frames scaled to its size.
#pragma once

#include <KQCommon/KQCommon.h>

#include <string>

class Viewer {
 public:
  Viewer() = default;
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // False, with the reason, when no display can be opened.
  bool Open(int width, int height, std::string& error);
  // Shows the frame now and whenever the window needs repainting.
  void Show(CKQBuffer& frame);
  // Keeps the last frame on screen until the window is closed (Escape, Q or the close button).
  void Linger();

 private:
  HWND window_ = nullptr;
  CKQBuffer* shown_ = nullptr;
};
