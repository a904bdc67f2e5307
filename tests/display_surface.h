// A memory device for the display tests, made the way a Windows program makes one.
#pragma once

#include <KQCommon/KQCommon.h>

#include <algorithm>
#include <vector>

inline constexpr DWORD kUntouched = 0xABCDEF;  // what a test surface holds before drawing

inline BITMAPINFO Info(LONG width, LONG height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A memory device: a compatible context with a DIB section selected into it, read back through
// the section's bits. Pixel(x, y) counts y from the top whatever the section's row order.
class Surface {
 public:
  Surface(LONG width, LONG height, bool bottomUp = false) : width_(width), height_(height), bottomUp_(bottomUp) {
    dc_ = CreateCompatibleDC(nullptr);
    const BITMAPINFO info = Info(width, bottomUp ? height : -height);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<DWORD*>(bits);
    previous_ = SelectObject(dc_, bitmap_);
    Clear(kUntouched);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  DWORD& Pixel(LONG x, LONG y) const {
    const LONG row = bottomUp_ ? height_ - 1 - y : y;
    return bits_[static_cast<size_t>(row) * width_ + x];
  }
  void Clear(DWORD value) { std::fill(bits_, bits_ + size_t(width_) * height_, value); }
  std::vector<DWORD> Picture() const {
    std::vector<DWORD> out;
    for (LONG y = 0; y < height_; ++y)
      for (LONG x = 0; x < width_; ++x) out.push_back(Pixel(x, y));
    return out;
  }
  LONG width() const { return width_; }
  LONG height() const { return height_; }

 private:
  LONG width_, height_;
  bool bottomUp_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
  DWORD* bits_;
};

