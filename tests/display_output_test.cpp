// Frame buffers shown on memory devices with BitBltToDC and StretchBltToDC.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include "display_surface.h"

#include <vector>

namespace {

constexpr DWORD SRCPAINT_ROP = 0x00EE0086;

// A buffer pixel that names its place, with an alpha byte the device drops.
DWORD BufferPixel(LONG x, LONG y) { return 0x80000000u | DWORD(y) << 8 | DWORD(x); }

void Paint(CKQBuffer& buffer) {
  for (LONG y = 0; y < buffer.m_nHeight; ++y)
    for (LONG x = 0; x < buffer.m_nWidth; ++x)
      buffer.m_pBits[size_t(y) * buffer.m_nPitch + x] = BufferPixel(x, y);
}

// The device after showing buffer pixel (x0 + (X - left) / scale, y0 + (Y - top) / scale) on the
// device rectangle [left, right) x [top, bottom); everything else untouched.
std::vector<DWORD> Shown(const Surface& s, RECT device, LONG x0, LONG y0, LONG scale = 1) {
  std::vector<DWORD> out;
  for (LONG Y = 0; Y < s.height(); ++Y) {
    for (LONG X = 0; X < s.width(); ++X) {
      const bool inside = X >= device.left && X < device.right && Y >= device.top && Y < device.bottom;
      out.push_back(inside ? BufferPixel(x0 + (X - device.left) / scale, y0 + (Y - device.top) / scale) & 0xFFFFFF
                           : kUntouched);
    }
  }
  return out;
}

TEST(BitBltToDC, WholeBufferAtTheOrigin) {
  CKQBuffer buffer(6, 4);
  Paint(buffer);
  for (bool bottomUp : {false, true}) {
    Surface s(8, 6, bottomUp);
    EXPECT_EQ(buffer.BitBltToDC(s.dc(), nullptr, nullptr), 1);
    EXPECT_EQ(s.Picture(), Shown(s, RECT{0, 0, 6, 4}, 0, 0));
  }
}

TEST(BitBltToDC, SourceReachingLeftOfTheBufferStaysAtThePoint) {
  CKQBuffer buffer(120, 100);
  Paint(buffer);
  Surface s(130, 110);
  const POINT at{5, 5};
  const RECT source{-10, 0, 100, 100};
  EXPECT_EQ(buffer.BitBltToDC(s.dc(), &at, &source), 1);
  EXPECT_EQ(s.Picture(), Shown(s, RECT{5, 5, 105, 105}, 0, 0));
}

TEST(BitBltToDC, PitchWiderThanTheRows) {
  // Caller memory: 5 pixels of picture in rows 8 pixels apart, the rest marked.
  std::vector<DWORD> memory(8 * 20, 0x00FFFFFF);
  for (LONG y = 0; y < 20; ++y)
    for (LONG x = 0; x < 5; ++x) memory[size_t(y) * 8 + x] = BufferPixel(x, y);
  KQBuffer record;
  record.m_nWidth = 5;
  record.m_nHeight = 20;
  record.m_nPitch = 8;
  record.m_pBits = memory.data();
  CKQBuffer buffer(&record);
  Surface s(10, 12);
  const POINT at{1, 0};
  const RECT source{0, 10, 5, 20};
  EXPECT_EQ(buffer.BitBltToDC(s.dc(), &at, &source), 1);
  EXPECT_EQ(s.Picture(), Shown(s, RECT{1, 0, 6, 10}, 0, 10));
}

TEST(BitBltToDC, ReportsNoFailure) {
  CKQBuffer buffer(4, 4);
  Paint(buffer);
  const RECT outside{10, 10, 20, 20};
  Surface s(4, 4);
  EXPECT_EQ(buffer.BitBltToDC(s.dc(), nullptr, &outside), 1);
  EXPECT_EQ(s.Picture(), std::vector<DWORD>(16, kUntouched));
  EXPECT_EQ(buffer.BitBltToDC(nullptr, nullptr, nullptr), 1);
}

TEST(StretchBltToDC, EqualSizesCopyWhateverTheRasterOperation) {
  CKQBuffer buffer(6, 4);
  Paint(buffer);
  for (DWORD rop : {SRCCOPY, SRCPAINT_ROP, 0u}) {
    Surface s(10, 8);
    const RECT dest{2, 3, 6, 6}, source{1, 1, 5, 4};
    EXPECT_EQ(buffer.StretchBltToDC(s.dc(), &dest, &source, rop), 1);
    EXPECT_EQ(s.Picture(), Shown(s, dest, 1, 1)) << "rop " << rop;
  }
  // No destination: the device's resolution equals the buffer, so nothing is scaled.
  Surface same(6, 4);
  EXPECT_EQ(buffer.StretchBltToDC(same.dc(), nullptr, nullptr, SRCPAINT_ROP), 1);
  EXPECT_EQ(same.Picture(), Shown(same, RECT{0, 0, 6, 4}, 0, 0));
}

TEST(StretchBltToDC, DoubledWithDeletedScansAndUpright) {
  CKQBuffer buffer(3, 2);
  Paint(buffer);
  for (bool bottomUp : {false, true}) {
    Surface s(8, 6, bottomUp);
    SetStretchBltMode(s.dc(), HALFTONE);
    const RECT dest{1, 1, 7, 5};
    EXPECT_EQ(buffer.StretchBltToDC(s.dc(), &dest, nullptr, SRCCOPY), 1);
    EXPECT_EQ(s.Picture(), Shown(s, dest, 0, 0, 2));
    EXPECT_EQ(GetStretchBltMode(s.dc()), HALFTONE);  // restored
  }
  // No destination: the whole device surface.
  Surface device(6, 4);
  EXPECT_EQ(buffer.StretchBltToDC(device.dc(), nullptr, nullptr, SRCCOPY), 1);
  EXPECT_EQ(device.Picture(), Shown(device, RECT{0, 0, 6, 4}, 0, 0, 2));
}

TEST(StretchBltToDC, SourceRectangles) {
  CKQBuffer buffer(3, 2);
  Paint(buffer);
  {
    // Rows from 1: the part of row 1 from column 1, doubled.
    Surface s(4, 2);
    const RECT dest{0, 0, 4, 2}, source{1, 1, 3, 2};
    EXPECT_EQ(buffer.StretchBltToDC(s.dc(), &dest, &source, SRCCOPY), 1);
    EXPECT_EQ(s.Picture(), Shown(s, dest, 1, 1, 2));
  }
  {
    // A source reaching left of the buffer: only its inside part, stretched over all of dest.
    Surface s(6, 4);
    const RECT dest{0, 0, 6, 4}, source{-2, 0, 3, 2};
    EXPECT_EQ(buffer.StretchBltToDC(s.dc(), &dest, &source, SRCCOPY), 1);
    EXPECT_EQ(s.Picture(), Shown(s, dest, 0, 0, 2));
  }
  {
    // Nothing of the source inside the buffer: nothing shown, reported as 0.
    Surface s(4, 4);
    const RECT dest{0, 0, 4, 4}, source{5, 5, 7, 7};
    EXPECT_EQ(buffer.StretchBltToDC(s.dc(), &dest, &source, SRCCOPY), 0);
    EXPECT_EQ(s.Picture(), std::vector<DWORD>(16, kUntouched));
  }
}

TEST(StretchBltToDC, SuccessComesFromTheDeviceCall) {
  CKQBuffer buffer(3, 2);
  Paint(buffer);
  Surface s(6, 4);
  const RECT dest{0, 0, 6, 4};
  // An error left over from an earlier call is no failure of this one, and stays for its reader.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(buffer.StretchBltToDC(s.dc(), &dest, nullptr, SRCCOPY), 1);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(s.Picture(), Shown(s, dest, 0, 0, 2));

  // A refused stretch reports 0 with the device's reason, and the stretch mode is restored.
  s.Clear(kUntouched);
  SetLastError(0);
  EXPECT_EQ(buffer.StretchBltToDC(s.dc(), &dest, nullptr, SRCPAINT_ROP), 0);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(GetStretchBltMode(s.dc()), BLACKONWHITE);
  EXPECT_EQ(s.Picture(), std::vector<DWORD>(24, kUntouched));

  SetLastError(0);
  EXPECT_EQ(buffer.StretchBltToDC(nullptr, &dest, nullptr, SRCCOPY), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(StretchBltToDC, ExtremeRectanglesStayInBounds) {
  CKQBuffer buffer(3, 2);
  Paint(buffer);
  Surface s(6, 4);
  const RECT huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_EQ(buffer.StretchBltToDC(s.dc(), &huge, nullptr, SRCCOPY), 1);
  EXPECT_EQ(buffer.StretchBltToDC(s.dc(), &huge, &huge, SRCCOPY), 1);  // equal: the unscaled path
  EXPECT_EQ(buffer.BitBltToDC(s.dc(), nullptr, &huge), 1);
}

}  // namespace
