// kqview: loads a PNG picture into a frame buffer and shows it in a window, scaled to the window
// with StretchBltToDC. Close the window, or press Escape or Q, to quit.
#include <KQCommon/KQCommon.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "usage: kqview [--size WIDTHxHEIGHT] [--once] PICTURE.png\n"
    "Shows the picture in a window, scaled to fill it; the window follows resizing.\n"
    "\n"
    "  --size WxH   window size (default: the picture's size, at most 1280 x 1024)\n"
    "  --once       show the picture once and exit instead of waiting for the window to close\n"
    "\n"
    "Exit status: 0 shown, 1 bad arguments or picture, 2 no display to show it on.\n";

// Limits what a file's header can make the program allocate: 16384 x 16384 pixels of 4 bytes are 1
// GiB.
constexpr unsigned kMaxSide = 16384;

// Reads any PNG as 8-bit blue, green, red, alpha bytes, the frame buffer's pixel layout.
bool LoadPng(const char* path, CKQBuffer& buffer, std::string& error) {
  png_image image;
  // libpng requires the structure to be zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    error = image.message;
    return false;
  }
  if (image.width > kMaxSide || image.height > kMaxSide) {
    // The read was begun but will not be finished, so libpng's state has to be released here.
    png_image_free(&image);
    error = "larger than 16384 x 16384 pixels";
    return false;
  }
  // Asking for this format makes libpng convert grey, palette and 16-bit pictures while reading,
  // so one path serves every kind.
  image.format = PNG_FORMAT_BGRA;
  buffer.Create(static_cast<LONG>(image.width), static_cast<LONG>(image.height), 0);
  // The pitch counts pixels of 4 bytes; the positive stride puts the picture's top line in row 0.
  const png_int_32 rowBytes = buffer.m_nPitch * 4;
  if (!png_image_finish_read(&image, nullptr, buffer.m_pBits, rowBytes, nullptr)) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

// Takes two numbers joined by a lower-case x, as in "1280x720", with nothing after them. A number
// too large for long comes back as LONG_MAX or LONG_MIN and fails the range test, so errno is not
// needed. The outputs change on success alone.
bool ParseSize(const char* text, int& width, int& height) {
  char* end = nullptr;
  const long w = std::strtol(text, &end, 10);
  if (end == text || *end != 'x') return false;
  const char* rest = end + 1;
  const long h = std::strtol(rest, &end, 10);
  if (end == rest || *end != '\0' || w < 1 || h < 1 || w > 32767 || h > 32767) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  bool once = false;
  // Zero means no --size was given, as ParseSize accepts nothing below 1.
  int width = 0, height = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--once") == 0) {
      once = true;
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (!ParseSize(argv[++i], width, height)) {
        std::fprintf(stderr, "kqview: bad size '%s'\n%s", argv[i], kUsage);
        return 1;
      }
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (argv[i][0] != '-' && !path) {
      // The first argument without a leading dash is the picture; a second one ends in the usage
      // text.
      path = argv[i];
    } else {
      std::fputs(kUsage, stderr);
      return 1;
    }
  }
  if (!path) {
    std::fputs(kUsage, stderr);
    return 1;
  }

  CKQBuffer picture;
  std::string error;
  if (!LoadPng(path, picture, error)) {
    std::fprintf(stderr, "kqview: %s: %s\n", path, error.c_str());
    return 1;
  }
  if (!width) {
    // The picture's size, shrunk to fit 1280 x 1024 with its proportions kept.
    const double fit = std::min({1.0, 1280.0 / picture.m_nWidth, 1024.0 / picture.m_nHeight});
    // A 4000 x 1000 picture gives a factor of 0.32 and a 1280 x 320 window, while a small one
    // keeps its size as the factor stops at 1. The lower bound matters for thin pictures: 16384 x
    // 1 would otherwise get height 0.
    width = std::max(1, static_cast<int>(picture.m_nWidth * fit));
    height = std::max(1, static_cast<int>(picture.m_nHeight * fit));
  }

  const std::string title = std::string("kqview - ") + path;
  HWND window = KQCreateWindow(nullptr, title.c_str(), width, height);
  if (!window) {
    // Read before any other call can replace it.
    const DWORD reason = GetLastError();
    std::fprintf(stderr, "kqview: cannot open a window (error %u)\n", static_cast<unsigned>(reason));
    return reason == ERROR_DEVICE_NOT_CONNECTED ? 2 : 1;
  }
  HDC dc = GetDC(window);
  // No destination rectangle: the whole window, whatever its current size.
  auto show = [&] { return picture.StretchBltToDC(dc, nullptr, nullptr, SRCCOPY) == 1; };
  int status = 0;
  if (once) {
    if (show()) {
      // For a window's context these give the size drawn to, which may differ from the one asked
      // for.
      std::printf("%s: %d x %d shown in a %d x %d window\n", path, picture.m_nWidth, picture.m_nHeight,
                  GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES));
    } else {
      std::fprintf(stderr, "kqview: the window refused the picture (error %u)\n",
                   static_cast<unsigned>(GetLastError()));
      status = 1;
    }
  } else {
    // Nothing is drawn before the loop: the first paint event brings up the picture, and later
    // ones redraw it at the window's new size.
    for (int event; (event = KQWaitWindowEvent(window)) != KQ_WINDOW_CLOSE && event != KQ_WINDOW_ERROR;) {
      if (event == KQ_WINDOW_PAINT) show();
    }
  }
  // The context belongs to the window, so it is released before the window is destroyed.
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return status;
}
