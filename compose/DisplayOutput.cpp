// Showing a frame buffer on a device context. The buffer's own memory is handed to the device as
// a 32-bit bitmap, pitch pixels wide; nothing is copied on the way.
#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/platform/Gdi.h>

#include "buffer/RecordCheck.h"

#include <cstddef>

namespace {

// Width or height of a rectangle, with the wrap-around of 32-bit arithmetic instead of overflow.
LONG Extent(LONG from, LONG to) {
  return static_cast<LONG>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

BITMAPINFO Description(const KQBuffer& buffer, LONG height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = buffer.m_nPitch;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

int CKQBuffer::BitBltToDC(HDC dc, const POINT* position, const RECT* sourceRect) {
  if (!kq_buffer::AcceptsRecords({this})) return 0;
  const POINT at = position ? *position : POINT{0, 0};
  const RECT bounds{0, 0, m_nWidth, m_nHeight};
  RECT source;
  IntersectRect(&source, sourceRect ? sourceRect : &bounds, &bounds);
  const BITMAPINFO info = Description(*this, -m_nHeight);  // top-down: row 0 first
  const DWORD* firstRow =
      m_pBits ? m_pBits + static_cast<size_t>(source.top) * static_cast<size_t>(m_nPitch) : nullptr;
  SetDIBitsToDevice(dc, at.x, at.y, static_cast<DWORD>(source.right - source.left),
                    static_cast<DWORD>(source.bottom - source.top), source.left, source.top,
                    static_cast<UINT>(source.top), static_cast<UINT>(source.bottom - source.top),
                    firstRow, &info, DIB_RGB_COLORS);
  return 1;
}

int CKQBuffer::StretchBltToDC(HDC dc, const RECT* destRect, const RECT* sourceRect, DWORD rop) {
  if (!kq_buffer::AcceptsRecords({this})) return 0;
  const RECT dest = destRect ? *destRect
                             : RECT{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
  const RECT bounds{0, 0, m_nWidth, m_nHeight};
  RECT source = sourceRect ? *sourceRect : bounds;
  if (Extent(source.left, source.right) == Extent(dest.left, dest.right) &&
      Extent(source.top, source.bottom) == Extent(dest.top, dest.bottom)) {
    const POINT at{dest.left, dest.top};
    return BitBltToDC(dc, &at, &source);  // unscaled: a plain copy whatever rop says
  }
  // Only the part inside the buffer is stretched, over the whole destination.
  IntersectRect(&source, &source, &bounds);
  const BITMAPINFO info = Description(*this, m_nHeight);  // bottom-up: buffer row r is bitmap row r
  const int previousMode = SetStretchBltMode(dc, STRETCH_DELETESCANS);
  // Starting at the bottom edge with a negative height mirrors the rows back upright. Success is
  // judged from the call's own result: a last-error value left by an earlier call is no failure.
  const int copied = StretchDIBits(dc, dest.left, dest.top, Extent(dest.left, dest.right),
                                   Extent(dest.top, dest.bottom), source.left, source.bottom,
                                   source.right - source.left, source.top - source.bottom, m_pBits,
                                   &info, DIB_RGB_COLORS, rop);
  if (previousMode) SetStretchBltMode(dc, previousMode);
  return copied > 0 ? 1 : 0;
}
