// Bitmap transfers and lines with arbitrary coordinates, extents, scan lines and stretch modes on a
// small memory device: nothing may be read or written outside the bitmaps.
#include <KQCommon/KQCommon.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Reads the fuzz bytes front to back. data_ advances by as much as size_ shrinks, so their sum
// stays at the end of the input.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Copies at most the bytes that are left into a zeroed value, so a short input needs no length
  // check: an int32_t taken with one byte left gets three zero bytes, and later calls return 0.
  template <class T>
  T Take() {
    T value{};
    const size_t n = size_ < sizeof(T) ? size_ : sizeof(T);
    std::memcpy(&value, data_, n);
    data_ += n;
    size_ -= n;
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t shape = in.Take<uint8_t>();
  // Each half of the byte gives an extent from 1 to 16, never zero: 0x3F makes a device 16 wide
  // and 4 high.
  const LONG deviceWidth = 1 + (shape & 15), deviceHeight = 1 + (shape >> 4);
  const bool deviceBottomUp = in.Take<uint8_t>() & 1;
  const uint8_t bitmapShape = in.Take<uint8_t>();
  const LONG bitmapWidth = 1 + (bitmapShape & 15), bitmapRows = 1 + (bitmapShape >> 4);
  const bool bitmapBottomUp = in.Take<uint8_t>() & 1;

  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO device{};
  // A negative height makes the bitmap top-down.
  device.bmiHeader = {sizeof(BITMAPINFOHEADER), deviceWidth, deviceBottomUp ? deviceHeight : -deviceHeight,
                      1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* deviceBits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &device, DIB_RGB_COLORS, &deviceBits, nullptr, 0);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  HGDIOBJ pen = GetStockObject(WHITE_PEN);
  SelectObject(dc, pen);

  // Rows of 32-bit pixels need no padding, so the block holds exactly the pixels the header
  // declares.
  std::vector<DWORD> source(size_t(bitmapWidth) * bitmapRows, 0xFF123456);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), bitmapWidth, bitmapBottomUp ? bitmapRows : -bitmapRows,
                    1, 32, BI_RGB, 0, 0, 0, 0, 0};

  SetStretchBltMode(dc, 1 + (in.Take<uint8_t>() & 3));
  // Declarators are initialised left to right, which fixes the bytes each value gets.
  const int xD = in.Take<int32_t>(), yD = in.Take<int32_t>(), dw = in.Take<int32_t>(), dh = in.Take<int32_t>();
  const int xS = in.Take<int32_t>(), yS = in.Take<int32_t>(), sw = in.Take<int32_t>(), sh = in.Take<int32_t>();
  StretchDIBits(dc, xD, yD, dw, dh, xS, yS, sw, sh, source.data(), &info, DIB_RGB_COLORS, SRCCOPY);

  const UINT startScan = in.Take<uint32_t>(), lines = in.Take<uint32_t>();
  // The supplied lines begin at scan line startScan of the same memory.
  const DWORD* supplied = startScan < UINT(bitmapRows) ? source.data() + size_t(startScan) * bitmapWidth : source.data();
  // With startScan 2 and a width of 4, supplied starts at element 8; a startScan past the last row
  // falls back to the first.
  SetDIBitsToDevice(dc, xD, yD, static_cast<DWORD>(dw), static_cast<DWORD>(dh), xS, yS, startScan, lines,
                    supplied, &info, DIB_RGB_COLORS);

  MoveToEx(dc, in.Take<int32_t>(), in.Take<int32_t>(), nullptr);
  LineTo(dc, in.Take<int32_t>(), in.Take<int32_t>());

  // The bitmap must leave the device context before it can be deleted.
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return 0;
}
