// The graphics layer on memory devices: contexts and bitmaps made in the Windows manner, the two
// bitmap transfers, stretch modes, pens, lines, the device-context class and DrawRect.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include "display_surface.h"

#include <random>
#include <vector>

namespace {

// A well-formed raster operation that is not SRCCOPY, for the refusal test.
constexpr DWORD SRCPAINT_ROP = 0x00EE0086;

// Source pixels with distinct colours and an alpha byte that the device must drop.
DWORD SourcePixel(LONG x, LONG y) { return 0xFF000000u | 0x100000u | DWORD(y) << 8 | DWORD(x); }

// Pixel (c, r) lies at r * width + c, without padding, as 32-bit rows already end on a 4-byte
// boundary. For example, column 2 of row 1 is 0xFF100102, which a device should show as
// 0x00100102. Columns and rows must stay below 256 for the colours to remain distinct.
std::vector<DWORD> SourceBitmap(LONG width, LONG height) {
  std::vector<DWORD> bits;
  for (LONG r = 0; r < height; ++r)
    for (LONG c = 0; c < width; ++c) bits.push_back(SourcePixel(c, r));
  return bits;  // memory row r, column c
}

// Expected picture given as rows of source (column, row) pairs in memory order; {-1,-1} untouched.
std::vector<DWORD> Expect(const std::vector<std::vector<std::pair<int, int>>>& rows) {
  // Only the column is tested for the untouched marker. The mask binds to the source pixel alone,
  // so kUntouched is compared with all its bits.
  std::vector<DWORD> out;
  for (const auto& row : rows)
    for (auto [c, r] : row) out.push_back(c < 0 ? kUntouched : SourcePixel(c, r) & 0xFFFFFF);
  return out;
}

TEST(MemoryDevice, ContextAndBitmapInTheWindowsManner) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1);  // the stock bitmap
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1);

  const BITMAPINFO info = Info(8, -6);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(bits, nullptr);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(static_cast<DWORD*>(bits)[i], 0u);

  // The previous bitmap is returned and has to be kept: selecting it back is how the new one is
  // freed for deletion.
  HGDIOBJ stock = SelectObject(dc, bitmap);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 8);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 6);
  EXPECT_EQ(GetDeviceCaps(dc, 12345), 0);

  // A bitmap lives in one context at a time and is not deleted while selected.
  HDC other = CreateCompatibleDC(dc);
  ASSERT_NE(other, nullptr);
  SetLastError(0);
  EXPECT_EQ(SelectObject(other, bitmap), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetLastError(), ERROR_BUSY);
  EXPECT_EQ(SelectObject(dc, stock), bitmap);
  // The second context also hands back the same stock bitmap, so the rule of one context at a time
  // holds for created bitmaps and not for the stock one.
  EXPECT_EQ(SelectObject(other, bitmap), stock);
  EXPECT_TRUE(DeleteDC(other));  // deleting the context lets the bitmap go
  EXPECT_TRUE(DeleteObject(bitmap));

  // Stale and foreign handles are refused.
  SetLastError(0);
  // SetLastError(0) before a call expected to fail keeps an error left by an earlier call from
  // passing the check.
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(dc));  // contexts go through DeleteDC
  HDC third = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(dc, third), nullptr);
  EXPECT_TRUE(DeleteDC(third));
  EXPECT_TRUE(DeleteObject(stock));  // stock objects stay
  EXPECT_TRUE(DeleteDC(dc));
  SetLastError(0);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(DeleteDC(dc));
  // The address of a plain int is a handle the layer never gave out, and it must be refused
  // instead of being used as a device context.
  int local = 0;
  EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(&local)), nullptr);
}

TEST(MemoryDevice, DibSectionRefusals) {
  struct Case {
    const char* what;
    BITMAPINFO info;
    UINT usage;
    HANDLE section;
    DWORD error;
  };
  // Starts from a valid 4 x 4 description and lets the caller spoil its header, so a refusal can
  // be traced to the named change.
  auto with = [](auto change) { BITMAPINFO i = Info(4, 4); change(i.bmiHeader); return i; };
  int sectionObject = 0;
  // The last two rows test the size arithmetic. 65536 x 65536 x 4 bytes is 2^34, whose low 32 bits
  // are zero, so a 32-bit product would look tiny. INT32_MIN cannot be negated in 32 bits, and
  // 0x7FFFFFFF columns by 2^31 rows by 4 bytes is 2^64 - 2^33, which still fits in unsigned 64
  // bits but not in signed.
  const Case cases[] = {
      {"24 bits", with([](BITMAPINFOHEADER& h) { h.biBitCount = 24; }), DIB_RGB_COLORS, nullptr, ERROR_INVALID_PARAMETER},
      {"bit fields", with([](BITMAPINFOHEADER& h) { h.biCompression = 3; }), DIB_RGB_COLORS, nullptr, ERROR_INVALID_PARAMETER},
      {"two planes", with([](BITMAPINFOHEADER& h) { h.biPlanes = 2; }), DIB_RGB_COLORS, nullptr, ERROR_INVALID_PARAMETER},
      {"zero width", with([](BITMAPINFOHEADER& h) { h.biWidth = 0; }), DIB_RGB_COLORS, nullptr, ERROR_INVALID_PARAMETER},
      {"negative width", with([](BITMAPINFOHEADER& h) { h.biWidth = -4; }), DIB_RGB_COLORS, nullptr, ERROR_INVALID_PARAMETER},
      {"zero height", with([](BITMAPINFOHEADER& h) { h.biHeight = 0; }), DIB_RGB_COLORS, nullptr, ERROR_INVALID_PARAMETER},
      {"short header", with([](BITMAPINFOHEADER& h) { h.biSize = 12; }), DIB_RGB_COLORS, nullptr, ERROR_INVALID_PARAMETER},
      {"palette usage", Info(4, 4), DIB_PAL_COLORS, nullptr, ERROR_INVALID_PARAMETER},
      {"file section", Info(4, 4), DIB_RGB_COLORS, &sectionObject, ERROR_NOT_SUPPORTED},
      {"too large", with([](BITMAPINFOHEADER& h) { h.biWidth = 65536; h.biHeight = -65536; }), DIB_RGB_COLORS, nullptr, ERROR_NOT_ENOUGH_MEMORY},
      {"largest height", with([](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFFF; h.biHeight = INT32_MIN; }), DIB_RGB_COLORS, nullptr, ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    // Starts non-null, so the null found afterwards proves that a failing call clears the output
    // pointer.
    void* bits = &sectionObject;
    EXPECT_EQ(CreateDIBSection(nullptr, &c.info, c.usage, &bits, c.section, 0), nullptr) << c.what;
    EXPECT_EQ(bits, nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  SetLastError(0);
  // The output pointer is null as well, so the refusal must not write through it.
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(MemoryDevice, StretchModeReturnsPrevious) {
  Surface s(4, 4);
  EXPECT_EQ(GetStretchBltMode(s.dc()), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(s.dc(), STRETCH_DELETESCANS), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(s.dc(), HALFTONE), STRETCH_DELETESCANS);
  // The valid modes run from 1 to 4, so these values lie on both sides of the range. Because no
  // mode is 0, the returned 0 can mean only failure.
  for (int bad : {0, 5, -1}) {
    SetLastError(0);
    EXPECT_EQ(SetStretchBltMode(s.dc(), bad), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The refused values left the last accepted mode in place.
  EXPECT_EQ(GetStretchBltMode(s.dc()), HALFTONE);
  EXPECT_EQ(SetStretchBltMode(nullptr, COLORONCOLOR), 0);
}

// SetDIBitsToDevice on a 3 x 2 bitmap drawn onto a 5 x 4 device.
TEST(MemoryDevice, SetDIBitsOrientationScanLinesAndClipping) {
  const std::vector<DWORD> bits = SourceBitmap(3, 2);
  // Marks a device pixel that must keep its fill, so that each expected table reads like a picture
  // of the device.
  const std::pair<int, int> __{-1, -1};
  struct Case {
    const char* what;
    LONG height;  // of the description: negative is top-down
    int xDest, yDest;
    DWORD width, rows;
    int xSrc, ySrc;
    UINT startScan, lines;
    int result;
    std::vector<std::vector<std::pair<int, int>>> expect;
  };
  // The result counts the requested source rows that were supplied, not those that became visible:
  // the clipped case shows one row and the off-device case none, yet both return 2. Asking for row
  // 0 when only row 1 is supplied returns 0. With xSrc -2 and width 3 the columns are -2, -1 and
  // 0, so only column 0 exists, and it lands at x 2. When just the second top-down scan line is
  // supplied, it is expected on the first destination row, not one row lower.
  const Case cases[] = {
      {"top-down at (1, 1)", -2, 1, 1, 3, 2, 0, 0, 0, 2, 2,
       {{__, __, __, __, __}, {__, {0, 0}, {1, 0}, {2, 0}, __}, {__, {0, 1}, {1, 1}, {2, 1}, __}, {__, __, __, __, __}}},
      {"bottom-up shows memory row 0 at the bottom", 2, 0, 0, 3, 2, 0, 0, 0, 2, 2,
       {{{0, 1}, {1, 1}, {2, 1}, __, __}, {{0, 0}, {1, 0}, {2, 0}, __, __}, {__, __, __, __, __}, {__, __, __, __, __}}},
      {"top-down second scan line alone", -2, 0, 0, 3, 2, 0, 0, 1, 1, 1,
       {{__, __, __, __, __}, {{0, 1}, {1, 1}, {2, 1}, __, __}, {__, __, __, __, __}, {__, __, __, __, __}}},
      {"source rectangle from row 1", -2, 2, 0, 2, 1, 1, 1, 0, 2, 1,
       {{__, __, {1, 1}, {2, 1}, __}, {__, __, __, __, __}, {__, __, __, __, __}, {__, __, __, __, __}}},
      {"source reaching left of the bitmap", -2, 0, 0, 3, 2, -2, 0, 0, 2, 2,
       {{__, __, {0, 0}, __, __}, {__, __, {0, 1}, __, __}, {__, __, __, __, __}, {__, __, __, __, __}}},
      {"clipped by the device", -2, 3, 3, 3, 2, 0, 0, 0, 2, 2,
       {{__, __, __, __, __}, {__, __, __, __, __}, {__, __, __, __, __}, {__, __, __, {0, 0}, {1, 0}}}},
      {"wholly off the device", -2, -3, 0, 3, 2, 0, 0, 0, 2, 2,
       {{__, __, __, __, __}, {__, __, __, __, __}, {__, __, __, __, __}, {__, __, __, __, __}}},
      {"nothing supplied in the source rows", -2, 0, 0, 3, 1, 0, 0, 1, 1, 0,
       {{__, __, __, __, __}, {__, __, __, __, __}, {__, __, __, __, __}, {__, __, __, __, __}}},
  };
  // The same pictures are expected for both device layouts, because the order of rows in the
  // device's own memory must not show in device coordinates.
  for (bool bottomUpDevice : {false, true}) {
    for (const Case& c : cases) {
      Surface s(5, 4, bottomUpDevice);
      const BITMAPINFO info = Info(3, c.height);
      // The bits passed in begin with scan line startScan, not with row 0 of the whole bitmap; for
      // startScan 1 that is element 3.
      const DWORD* supplied = bits.data() + c.startScan * 3;
      EXPECT_EQ(SetDIBitsToDevice(s.dc(), c.xDest, c.yDest, c.width, c.rows, c.xSrc, c.ySrc,
                                  c.startScan, c.lines, supplied, &info, DIB_RGB_COLORS),
                c.result)
          << c.what;
      EXPECT_EQ(s.Picture(), Expect(c.expect)) << c.what << (bottomUpDevice ? ", bottom-up device" : "");
    }
  }
}

TEST(MemoryDevice, TransferRefusals) {
  Surface s(4, 4);
  const std::vector<DWORD> bits = SourceBitmap(2, 2);
  BITMAPINFO info = Info(2, -2);
  BITMAPINFO bad = Info(2, -2);
  bad.bmiHeader.biBitCount = 24;
  struct Case {
    const char* what;
    HDC dc;
    const void* bits;
    const BITMAPINFO* info;
    DWORD rop;
    DWORD error;
  };
  // Each row has a single thing wrong, so the expected error belongs to that argument and does not
  // depend on which check runs first.
  const Case cases[] = {
      {"no context", nullptr, bits.data(), &info, SRCCOPY, ERROR_INVALID_HANDLE},
      {"no description", s.dc(), bits.data(), nullptr, SRCCOPY, ERROR_INVALID_PARAMETER},
      {"24-bit description", s.dc(), bits.data(), &bad, SRCCOPY, ERROR_INVALID_PARAMETER},
      {"no bits", s.dc(), nullptr, &info, SRCCOPY, ERROR_INVALID_PARAMETER},
      {"other raster operation", s.dc(), bits.data(), &info, SRCPAINT_ROP, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 4, 4, 0, 0, 2, 2, c.bits, c.info, DIB_RGB_COLORS, c.rop), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    // SetDIBitsToDevice takes no raster operation, so this row would be a valid call for it and
    // would draw.
    if (c.rop != SRCCOPY) continue;
    SetLastError(0);
    EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 2, 2, 0, 0, 0, 2, c.bits, c.info, DIB_RGB_COLORS), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(StretchDIBits(s.dc(), 0, 0, 4, 4, 0, 0, 2, 2, bits.data(), &info, DIB_PAL_COLORS, SRCCOPY), 0);
  // Zero extents copy nothing and are no error.
  SetLastError(0);
  EXPECT_EQ(StretchDIBits(s.dc(), 0, 0, 0, 4, 0, 0, 2, 2, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_EQ(StretchDIBits(s.dc(), 0, 0, 4, 4, 0, 0, 2, 0, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY), 0);
  // Zero extents return 0 just as a refusal does, so only the untouched last error tells the two
  // apart.
  EXPECT_EQ(GetLastError(), 0u);
  // Covers every call above: none of them may have drawn anything before giving up.
  EXPECT_EQ(s.Picture(), std::vector<DWORD>(16, kUntouched));
}

// StretchDIBits on a 2 x 2 (or 4 x 1) bitmap, drawn onto a 4 x 4 device.
TEST(MemoryDevice, StretchDIBitsOrientationMirroringAndModes) {
  // Marks a device pixel that the transfer must leave alone.
  const std::pair<int, int> __{-1, -1};
  struct Case {
    const char* what;
    LONG width, height;  // of the description: negative height is top-down
    int mode;
    int xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight;
    std::vector<std::vector<std::pair<int, int>>> expect;
  };
  // A negative extent covers the pixels before its origin: xDest 3 with width -2 fills columns 1
  // and 2, mirrored. A bottom-up bitmap is flipped once by its layout, and a source height of
  // opposite sign to the destination's flips it again, so ySrc 2 with height -2 shows it upright.
  // Reaching past the bitmap neither shifts nor stretches the rest: xSrc -1 with width 4 covers
  // columns -1 to 2, and columns 0 and 1 land at x 1 and 2. When halving, device columns 0 and 1
  // take source columns 0 and 2.
  const Case cases[] = {
      {"top-down doubled", 2, -2, STRETCH_DELETESCANS, 0, 0, 4, 4, 0, 0, 2, 2,
       {{{0, 0}, {0, 0}, {1, 0}, {1, 0}}, {{0, 0}, {0, 0}, {1, 0}, {1, 0}},
        {{0, 1}, {0, 1}, {1, 1}, {1, 1}}, {{0, 1}, {0, 1}, {1, 1}, {1, 1}}}},
      {"bottom-up, positive extents: memory row 0 at the bottom", 2, 2, STRETCH_DELETESCANS, 0, 0, 2, 2, 0, 0, 2, 2,
       {{{0, 1}, {1, 1}, __, __}, {{0, 0}, {1, 0}, __, __}, {__, __, __, __}, {__, __, __, __}}},
      {"bottom-up from the bottom edge with negative height: upright", 2, 2, STRETCH_DELETESCANS, 0, 0, 2, 4, 0, 2, 2, -2,
       {{{0, 0}, {1, 0}, __, __}, {{0, 0}, {1, 0}, __, __}, {{0, 1}, {1, 1}, __, __}, {{0, 1}, {1, 1}, __, __}}},
      {"bottom-up, one row selected upright", 2, 2, STRETCH_DELETESCANS, 1, 1, 2, 1, 0, 2, 2, -1,
       {{__, __, __, __}, {__, {0, 1}, {1, 1}, __}, {__, __, __, __}, {__, __, __, __}}},
      {"negative destination width mirrors", 2, -2, STRETCH_DELETESCANS, 3, 0, -2, 2, 0, 0, 2, 2,
       {{__, {1, 0}, {0, 0}, __}, {__, {1, 1}, {0, 1}, __}, {__, __, __, __}, {__, __, __, __}}},
      {"both signs negative keep the picture", 2, -2, STRETCH_DELETESCANS, 2, 2, -2, -2, 2, 2, -2, -2,
       {{{0, 0}, {1, 0}, __, __}, {{0, 1}, {1, 1}, __, __}, {__, __, __, __}, {__, __, __, __}}},
      {"source reaching past the bitmap is not drawn", 2, -2, STRETCH_DELETESCANS, 0, 0, 4, 2, -1, 0, 4, 2,
       {{__, {0, 0}, {1, 0}, __}, {__, {0, 1}, {1, 1}, __}, {__, __, __, __}, {__, __, __, __}}},
      {"halved, scans deleted", 4, -1, STRETCH_DELETESCANS, 0, 0, 2, 1, 0, 0, 4, 1,
       {{{0, 0}, {2, 0}, __, __}, {__, __, __, __}, {__, __, __, __}, {__, __, __, __}}},
  };
  for (const Case& c : cases) {
    Surface s(4, 4);
    const std::vector<DWORD> bits = SourceBitmap(c.width, c.height < 0 ? -c.height : c.height);
    const BITMAPINFO info = Info(c.width, c.height);
    SetStretchBltMode(s.dc(), c.mode);
    // Only success is asked for here; the exact number of scan lines is the subject of
    // StretchReturnsAtMostTheBitmapsScanLines.
    EXPECT_NE(StretchDIBits(s.dc(), c.xDest, c.yDest, c.destWidth, c.destHeight, c.xSrc, c.ySrc,
                            c.srcWidth, c.srcHeight, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY),
              0)
        << c.what;
    EXPECT_EQ(s.Picture(), Expect(c.expect)) << c.what;
  }
}

TEST(MemoryDevice, ShrinkingCombinesFoldedScans) {
  // Two rows of four pixels shrunk onto 2 x 1: each device pixel folds a 2 x 2 block.
  const std::vector<DWORD> bits = {0x00F0F0F0, 0x000F0F0F, 0x00FF0000, 0x0000FF00,
                                   0x00F00F00, 0x00FFFFFF, 0x00FF0000, 0x000000FF};
  const BITMAPINFO info = Info(4, -2);
  struct Case {
    int mode;
    DWORD left, right;
  };
  // The left pixel folds F0F0F0, 0F0F0F, F00F00 and FFFFFF. Deleting keeps the first, the AND
  // clears every bit and the OR sets them all. Halftone averages each channel and rounds to
  // nearest, halves up: red is 750 / 4 = 187.5, giving BC; green is 525 / 4 = 131.25, giving 83;
  // blue is 510 / 4 = 127.5, giving 80.
  const Case cases[] = {
      {STRETCH_DELETESCANS, 0x00F0F0F0, 0x00FF0000},
      {STRETCH_ANDSCANS, 0x00000000, 0x00000000},
      {STRETCH_ORSCANS, 0x00FFFFFF, 0x00FFFFFF},
      {STRETCH_HALFTONE, 0x00BC8380, 0x00804040},
  };
  for (const Case& c : cases) {
    Surface s(2, 1);
    SetStretchBltMode(s.dc(), c.mode);
    // The result is 2, the source scan lines, although the destination is only one row high.
    EXPECT_EQ(StretchDIBits(s.dc(), 0, 0, 2, 1, 0, 0, 4, 2, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(s.Pixel(0, 0), c.left) << "mode " << c.mode;
    EXPECT_EQ(s.Pixel(1, 0), c.right) << "mode " << c.mode;
  }
}

// Per-pixel model of StretchDIBits with deleted scans: device pixel (X, Y) of the destination
// rectangle shows source (column, memory row), or nothing when that lies outside the bitmap.
std::vector<DWORD> ModelStretch(LONG surfaceWidth, LONG surfaceHeight, const std::vector<DWORD>& bits,
                                LONG width, LONG height, int xD, int yD, int dw, int dh, int xS,
                                int yS, int sw, int sh) {
  // Computes in 64 bits throughout, so that neither negating an extent nor adding it to an origin
  // can overflow.
  const bool bottomUp = height > 0;
  const int64_t rows = bottomUp ? height : -int64_t{height};
  std::vector<DWORD> out(size_t(surfaceWidth) * surfaceHeight, kUntouched);
  // Maps the k-th pixel from the low edge of the destination to a source coordinate along one
  // axis. It scales k down to an offset j, so 2 source pixels over 4 device pixels give 0, 0, 1,
  // 1, and then counts from the low or the high end of the source range.
  auto source = [](int64_t k, int64_t destExtent, int64_t origin, int64_t extent, bool flip) {
    const int64_t n = extent < 0 ? -extent : extent, m = destExtent < 0 ? -destExtent : destExtent;
    const int64_t j = k * n / m;
    const int64_t low = std::min(origin, origin + extent);
    // Opposite signs of the two extents reverse the axis, and a bottom-up bitmap reverses it once
    // more. Origin 2, extent -2, a positive destination and flip set give two reversals, so offset
    // 0 reads row 0.
    const bool reversed = ((extent < 0) != (destExtent < 0)) != flip;
    return reversed ? low + n - 1 - j : low + j;
  };
  for (LONG Y = 0; Y < surfaceHeight; ++Y) {
    for (LONG X = 0; X < surfaceWidth; ++X) {
      // The smaller of the two edges is where the rectangle begins whatever the sign: xD 3 with dw
      // -2 begins at column 1.
      const int64_t kx = X - std::min<int64_t>(xD, int64_t{xD} + dw);
      const int64_t ky = Y - std::min<int64_t>(yD, int64_t{yD} + dh);
      // This must come before the mapping: it keeps k below the destination extent, so j stays
      // inside the source range, and it skips a zero extent, by which the mapping would divide.
      if (kx < 0 || kx >= std::abs(int64_t{dw}) || ky < 0 || ky >= std::abs(int64_t{dh})) continue;
      const int64_t column = source(kx, dw, xS, sw, false);
      const int64_t row = source(ky, dh, yS, sh, bottomUp);
      // The source rectangle is not clamped to the bitmap beforehand, since that would change the
      // scale; pixels that map outside are simply left untouched.
      if (column < 0 || column >= width || row < 0 || row >= rows) continue;
      out[size_t(Y) * surfaceWidth + X] = bits[size_t(row) * width + column] & 0xFFFFFF;
    }
  }
  return out;
}

TEST(MemoryDevice, StretchMatchesPerPixelModel) {
  // The fixed seed makes a failing trial come back on the next run with the same standard library.
  std::mt19937 random(1234);
  auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int trial = 0; trial < 3000; ++trial) {
    const LONG width = between(1, 9), rows = between(1, 9);
    const LONG height = between(0, 1) ? rows : -rows;
    const std::vector<DWORD> bits = SourceBitmap(width, rows);
    const BITMAPINFO info = Info(width, height);
    // Redraws on zero, because a zero extent copies nothing and returns 0, while this test expects
    // a scan line count of at least 1.
    auto nonZero = [&](int lo, int hi) { int v; do v = between(lo, hi); while (v == 0); return v; };
    // Destinations may start left of or above the 11 x 7 surface, run past it and be mirrored, so
    // clipping is combined with both signs and with scaling.
    const int xD = between(-6, 16), yD = between(-6, 16), dw = nonZero(-20, 20), dh = nonZero(-20, 20);
    const int xS = between(-4, 12), yS = between(-4, 12), sw = nonZero(-12, 12), sh = nonZero(-12, 12);
    Surface s(11, 7, trial % 3 == 0);
    SetStretchBltMode(s.dc(), STRETCH_DELETESCANS);
    ASSERT_EQ(StretchDIBits(s.dc(), xD, yD, dw, dh, xS, yS, sw, sh, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY),
              std::min(std::abs(sh), rows));
    ASSERT_EQ(s.Picture(), ModelStretch(11, 7, bits, width, height, xD, yD, dw, dh, xS, yS, sw, sh))
        << "bitmap " << width << " x " << height << ", dest " << xD << "," << yD << " " << dw << "x"
        << dh << ", source " << xS << "," << yS << " " << sw << "x" << sh;
  }
}

// The result counts the scan lines asked for, but never more than the bitmap holds, whether
// or not any of them reach the device.
TEST(MemoryDevice, StretchReturnsAtMostTheBitmapsScanLines) {
  struct Case {
    const char* what;
    LONG height;  // of the 2-column bitmap; negative: top-down
    int ySrc, srcHeight, xDest;
    int lines;
  };
  // The count is the smaller of the absolute source height and the bitmap's rows, and position
  // plays no part. Starting at row 10 of a 3-row bitmap still reports 2, and drawing at column 100
  // of a 4-column device still reports 3.
  const Case cases[] = {
      {"4 lines from a 2-line bitmap", 2, 0, 4, 0, 2},
      {"4 lines from a 2-line top-down bitmap", -2, 0, 4, 0, 2},
      {"upward 4 lines from a 2-line bitmap", 2, 2, -4, 0, 2},
      {"2 lines from a 2-line bitmap", 2, 0, 2, 0, 2},
      {"1 line from a 3-line bitmap", 3, 1, 1, 0, 1},
      {"5 lines from a 3-line bitmap, off the device", 3, 0, 5, 100, 3},
      {"lines below the bitmap", -3, 10, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surface s(4, 4);
    const LONG rows = c.height < 0 ? -c.height : c.height;
    const std::vector<DWORD> bits = SourceBitmap(2, rows);
    const BITMAPINFO info = Info(2, c.height);
    EXPECT_EQ(StretchDIBits(s.dc(), c.xDest, 0, 4, 4, 0, c.ySrc, 2, c.srcHeight, bits.data(), &info,
                            DIB_RGB_COLORS, SRCCOPY),
              c.lines);
  }
}

TEST(MemoryDevice, ExtremeCoordinatesStayInBounds) {
  Surface s(8, 8);
  const std::vector<DWORD> bits = SourceBitmap(4, 4);
  const BITMAPINFO info = Info(4, 4);
  // These ends catch 32-bit arithmetic: small cannot be negated, and big - small is 2^32 - 1.
  const int big = INT32_MAX, small = INT32_MIN;
  // The destination ends at small + big = -1, just short of the device, so nothing is visible and
  // yet the call must report success.
  EXPECT_NE(StretchDIBits(s.dc(), small, small, big, big, 0, 0, 4, 4, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY), 0);
  EXPECT_NE(StretchDIBits(s.dc(), 0, 0, small, small, small, big, small, small, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY), 0);
  // No result is checked, only that the call stays in bounds. Start scan plus line count,
  // 0xFFFFFFF0 + 0xFFFFFFFF, does not fit in 32 bits.
  SetDIBitsToDevice(s.dc(), small, big, 0xFFFFFFFFu, 0xFFFFFFFFu, big, small, 0xFFFFFFF0u, 0xFFFFFFFFu, bits.data(), &info, DIB_RGB_COLORS);
  // The widest extent from the far left: the device shows columns 2^31 on of a source too narrow.
  EXPECT_EQ(SetDIBitsToDevice(s.dc(), small, 0, 0xFFFFFFFFu, 4, 0, 0, 0, 4, bits.data(), &info, DIB_RGB_COLORS), 4);
  // Origin and source offset cancel out horizontally, so device column X shows source column X
  // even though both start at -2^31.
  EXPECT_EQ(SetDIBitsToDevice(s.dc(), small, small, 0xFFFFFFFFu, 0xFFFFFFFFu, small, small, 0, 4, bits.data(), &info, DIB_RGB_COLORS), 4);
  EXPECT_TRUE(MoveToEx(s.dc(), small, small, nullptr));
  // This line is 2^32 - 1 steps long on each axis, so it has to be cut to the device rather than
  // walked pixel by pixel.
  EXPECT_TRUE(LineTo(s.dc(), big, big));
  // Starts from (big, big), where the previous call left the position, and runs along a row far
  // below the device.
  EXPECT_TRUE(LineTo(s.dc(), small, big));
}

// Pixels a line sets on a surface, as (x, y) in drawing order of the surface scan.
std::vector<POINT> SetPixels(const Surface& s) {
  // A pixel counts as set only if it differs from kUntouched, so a pen of that colour would seem
  // to draw nothing.
  std::vector<POINT> points;
  for (LONG y = 0; y < s.height(); ++y)
    for (LONG x = 0; x < s.width(); ++x)
      if (s.Pixel(x, y) != kUntouched) points.push_back(POINT{x, y});
  return points;
}

TEST(MemoryDevice, LinesLeaveOutTheEndPoint) {
  // Declared before the surfaces, so it outlives every context it is selected into. The three
  // channels differ because RGB() puts red in the low byte, while a device pixel holds red in its
  // third byte: a swap would give 0x00563412 instead of 0x00123456.
  CPen pen(PS_SOLID, 1, RGB(0x12, 0x34, 0x56));
  ASSERT_NE(pen.m_hObject, nullptr);
  std::mt19937 random(99);
  auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int trial = 0; trial < 500; ++trial) {
    Surface s(40, 40);
    SelectObject(s.dc(), pen);
    const POINT a{between(0, 39), between(0, 39)}, b{between(0, 39), between(0, 39)};
    MoveToEx(s.dc(), a.x, a.y, nullptr);
    ASSERT_TRUE(LineTo(s.dc(), b.x, b.y));
    POINT at{};
    GetCurrentPositionEx(s.dc(), &at);
    EXPECT_EQ(at.x, b.x);
    EXPECT_EQ(at.y, b.y);
    const std::vector<POINT> set = SetPixels(s);
    // One pixel per step along the longer axis, with the start counted and the end not: from (2,
    // 3) to (7, 5) that is 5 pixels.
    const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    ASSERT_EQ(set.size(), size_t(steps)) << a.x << "," << a.y << " -> " << b.x << "," << b.y;
    // A line to its own start sets nothing, so the checks of the first pixel would fail and t
    // below would divide by zero.
    if (steps == 0) continue;
    EXPECT_EQ(s.Pixel(a.x, a.y), 0x00123456u);
    EXPECT_EQ(s.Pixel(b.x, b.y), kUntouched);
    for (const POINT& p : set) {
      // Every pixel lies within half a pixel of the ideal line along the shorter axis.
      const double t = std::abs(b.x - a.x) >= std::abs(b.y - a.y) ? double(p.x - a.x) / (b.x - a.x)
                                                                  : double(p.y - a.y) / (b.y - a.y);
      EXPECT_GE(t, 0.0);
      // Strictly below 1, since t reaches 1 at the end point, which belongs to the next line.
      EXPECT_LT(t, 1.0);
      // The small allowance is for rounding in t when the ideal line passes exactly midway between
      // two pixels.
      EXPECT_LE(std::abs(a.x + t * (b.x - a.x) - p.x), 0.5 + 1e-9);
      EXPECT_LE(std::abs(a.y + t * (b.y - a.y) - p.y), 0.5 + 1e-9);
    }
  }
}

TEST(MemoryDevice, ClippedLinesKeepTheirPixels) {
  // A line drawn on a small device sets exactly the pixels it sets on a large device that holds
  // all of it, shifted by the small device's place inside the large one.
  CPen pen(PS_SOLID, 0, RGB(255, 255, 255));
  std::mt19937 random(7);
  auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  // Shifts the lowest coordinate, -50, to 0 and the highest, (61, 58), to (111, 108), the last
  // pixel of the 112 x 109 surface, so the large device never clips.
  const LONG offset = 50;
  for (int trial = 0; trial < 300; ++trial) {
    Surface small(12, 9, trial % 2 == 1), large(112, 109);
    SelectObject(small.dc(), pen);
    SelectObject(large.dc(), pen);
    const POINT a{between(-50, 61), between(-50, 58)}, b{between(-50, 61), between(-50, 58)};
    MoveToEx(small.dc(), a.x, a.y, nullptr);
    // Clipping must keep the stepping of the whole line: starting afresh where it enters the
    // device could round to other pixels along a slanted line.
    LineTo(small.dc(), b.x, b.y);
    MoveToEx(large.dc(), a.x + offset, a.y + offset, nullptr);
    LineTo(large.dc(), b.x + offset, b.y + offset);
    for (LONG y = 0; y < small.height(); ++y)
      for (LONG x = 0; x < small.width(); ++x)
        ASSERT_EQ(small.Pixel(x, y), large.Pixel(x + offset, y + offset))
            << a.x << "," << a.y << " -> " << b.x << "," << b.y << " at " << x << "," << y;
  }
}

TEST(MemoryDevice, PensAndPosition) {
  struct Refusal {
    int style, width;
    DWORD error;
  };
  // A wide pen and a style other than solid are meaningful requests that this layer does not
  // support, whereas a negative width is invalid, hence the two different errors.
  for (const Refusal& r : {Refusal{PS_SOLID, 2, ERROR_NOT_SUPPORTED}, Refusal{1, 1, ERROR_NOT_SUPPORTED},
                           Refusal{PS_SOLID, -1, ERROR_INVALID_PARAMETER}}) {
    SetLastError(0);
    EXPECT_EQ(CreatePen(r.style, r.width, 0), nullptr);
    EXPECT_EQ(GetLastError(), r.error);
  }
  Surface s(6, 6);
  // A new context starts with the black pen selected, which is why that handle comes back.
  EXPECT_EQ(SelectObject(s.dc(), GetStockObject(NULL_PEN)), GetStockObject(BLACK_PEN));
  // Set away from the origin so that the zeros read below must have been written by MoveToEx.
  POINT previous{-1, -1};
  EXPECT_TRUE(MoveToEx(s.dc(), 1, 1, &previous));
  EXPECT_EQ(previous.x, 0);
  EXPECT_EQ(previous.y, 0);
  EXPECT_TRUE(LineTo(s.dc(), 5, 5));  // no line, but the position moves
  EXPECT_EQ(s.Picture(), std::vector<DWORD>(36, kUntouched));
  POINT at{};
  EXPECT_TRUE(GetCurrentPositionEx(s.dc(), &at));
  EXPECT_EQ(at.x, 5);
  EXPECT_EQ(at.y, 5);
  EXPECT_FALSE(GetCurrentPositionEx(s.dc(), nullptr));

  SelectObject(s.dc(), GetStockObject(WHITE_PEN));
  // Starts at (5, 5), where the invisible line above left the position, and leaves out (5, 0).
  LineTo(s.dc(), 5, 0);
  EXPECT_EQ(s.Pixel(5, 5), 0x00FFFFFFu);
  EXPECT_EQ(s.Pixel(5, 1), 0x00FFFFFFu);
  EXPECT_EQ(s.Pixel(5, 0), kUntouched);

  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  SelectObject(s.dc(), pen);
  SetLastError(0);
  EXPECT_FALSE(DeleteObject(pen));  // still selected
  EXPECT_EQ(GetLastError(), ERROR_BUSY);
  // Another pen has to take its place before the deletion can succeed.
  SelectObject(s.dc(), GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(pen));
}

TEST(DeviceContextClass, MoveToLineToAndOwnership) {
  Surface s(8, 8);
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  // The raw handle is kept so that the check after DeleteDC can show the context itself is gone,
  // not just the object's reference to it.
  HDC handle = dc.GetSafeHdc();
  EXPECT_EQ(GetDeviceCaps(handle, HORZRES), 1);
  EXPECT_TRUE(dc.DeleteDC());
  EXPECT_EQ(dc.GetSafeHdc(), nullptr);
  EXPECT_EQ(GetDeviceCaps(handle, HORZRES), 0);

  CPen pen(PS_SOLID, 1, RGB(0, 0, 0xFF));
  {
    CDC attached;
    ASSERT_TRUE(attached.Attach(s.dc()));
    attached.SelectObject(&pen);
    EXPECT_EQ(attached.MoveTo(2, 2).x, 0);
    const CPoint before = attached.MoveTo(CPoint(1, 6));
    EXPECT_EQ(before.x, 2);
    EXPECT_EQ(before.y, 2);
    EXPECT_TRUE(attached.LineTo(4, 6));
    EXPECT_EQ(attached.GetCurrentPosition().x, 4);
    EXPECT_EQ(attached.GetCurrentPosition().y, 6);
    // The pen is destroyed before the surface, as it was declared later, and a pen still selected
    // in a live context cannot be deleted, so the stock pen has to go back first.
    attached.SelectObject(GetStockObject(BLACK_PEN));
    // A CDC deletes the context it holds when it is destroyed, so leaving this out would take the
    // context away from the surface.
    EXPECT_EQ(attached.Detach(), s.dc());  // the surface keeps its context
  }
  EXPECT_EQ(GetDeviceCaps(s.dc(), HORZRES), 8);
  EXPECT_EQ(s.Pixel(1, 6), 0x000000FFu);
  EXPECT_EQ(s.Pixel(3, 6), 0x000000FFu);
  EXPECT_EQ(s.Pixel(4, 6), kUntouched);

  {
    CDC owner;
    HDC owned = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(owner.Attach(owned));
    // An object that already holds a context refuses another; had it accepted, the first would be
    // lost and the surface's context deleted at the end of the block.
    EXPECT_FALSE(owner.Attach(s.dc()));
    handle = owned;
  }
  EXPECT_EQ(GetDeviceCaps(handle, HORZRES), 0);  // deleted with its object
}

TEST(DrawRectOutline, OutlineAndPosition) {
  Surface s(50, 50);
  CPen pen(PS_SOLID, 1, RGB(0xFF, 0, 0));
  CDC dc;
  dc.Attach(s.dc());
  dc.SelectObject(&pen);
  // A position away from the rectangle shows that DrawRect leaves it at the top left corner and
  // does not restore the earlier one.
  dc.MoveTo(3, 4);
  DrawRect(&dc, CRect(10, 20, 30, 40));
  EXPECT_EQ(dc.GetCurrentPosition().x, 10);
  EXPECT_EQ(dc.GetCurrentPosition().y, 20);
  for (LONG y = 0; y < 50; ++y) {
    for (LONG x = 0; x < 50; ++x) {
      // The right and bottom edges are drawn too, unlike in the usual half-open reading of a
      // rectangle: 10 to 30 and 20 to 40 give an outline of 21 x 21 pixels.
      const bool inside = x >= 10 && x <= 30 && y >= 20 && y <= 40;
      const bool edge = inside && (x == 10 || x == 30 || y == 20 || y == 40);
      EXPECT_EQ(s.Pixel(x, y), edge ? 0x00FF0000u : kUntouched) << x << "," << y;
    }
  }
  // The pen goes out of scope before the surface, so it must be deselected here; detaching then
  // leaves the context to the surface.
  dc.SelectObject(GetStockObject(BLACK_PEN));
  dc.Detach();
  // A null context must be accepted without a crash; there is no result to check.
  DrawRect(nullptr, CRect(0, 0, 1, 1));
}

}  // namespace
