// The drawing calls, the same for every kind of device: bitmap transfers and one-pixel lines.
// Each call works out which device pixels it sets, clipped to the device in 64-bit arithmetic,
// and hands them to the device as one block or a list of points.
#include "platform/gdi/objects.h"

#include <algorithm>

using namespace gdi;

namespace {

constexpr DWORD kColourMask = 0x00FFFFFFu;

// One axis of a transfer: device coordinates [destBegin, destBegin + destLength) show source
// indices [srcBegin, srcBegin + srcLength) in memory order, in reverse when reversed. Only source
// indices in [validBegin, validEnd) exist.
struct Axis {
  int64_t destBegin;
  int64_t destLength;
  int64_t srcBegin;
  int64_t srcLength;
  bool reversed;
  int64_t validBegin;
  int64_t validEnd;
};

// The existing source indices [begin, end) that one device coordinate shows: one index when
// rows and columns are dropped, else every index folded onto it.
struct Span {
  int64_t begin;
  int64_t end;
};

// Maps the device coordinates of the axis that lie in [clipBegin, clipEnd) and show an existing
// source index: with dropScans, the index a coordinate picks must exist; otherwise one of its
// block. They form one run, returned as its first coordinate and one span per coordinate.
bool MapAxis(const Axis& axis, LONG clipBegin, LONG clipEnd, bool dropScans, LONG& first,
             std::vector<Span>& spans) {
  const int64_t begin = std::max<int64_t>(axis.destBegin, clipBegin);
  const int64_t end = std::min<int64_t>(axis.destBegin + axis.destLength, clipEnd);
  const int64_t n = axis.srcLength;
  const int64_t m = axis.destLength;
  spans.clear();
  for (int64_t c = begin; c < end; ++c) {
    const int64_t k = c - axis.destBegin;  // below 2^33, as are n and m: products need 128 bits
    const int64_t b0 = static_cast<int64_t>(static_cast<__int128>(k) * n / m);
    const int64_t b1 = std::max(static_cast<int64_t>(static_cast<__int128>(k + 1) * n / m), b0 + 1);
    const int64_t pick = axis.reversed ? axis.srcBegin + n - 1 - b0 : axis.srcBegin + b0;
    int64_t lo = dropScans ? pick : axis.reversed ? axis.srcBegin + n - b1 : axis.srcBegin + b0;
    int64_t hi = dropScans ? pick + 1 : axis.reversed ? axis.srcBegin + n - b0 : axis.srcBegin + b1;
    lo = std::max(lo, axis.validBegin);
    hi = std::min(hi, axis.validEnd);
    if (lo >= hi) {
      if (spans.empty()) continue;  // still before the run
      break;                        // the run has ended
    }
    if (spans.empty()) first = static_cast<LONG>(c);
    spans.push_back(Span{lo, hi});
  }
  return !spans.empty();
}

// Source rows and columns laid out on the device rows and columns of a block.
class TransferRows : public RowSource {
 public:
  TransferRows(const std::vector<Span>& columns, const std::vector<Span>& rows, LONG top,
               const DWORD* bits, int64_t firstRow, int64_t stride, int mode)
      : columns_(columns), rows_(rows), top_(top), bits_(bits), firstRow_(firstRow),
        stride_(stride), mode_(mode) {
    singleColumns_ = std::all_of(columns.begin(), columns.end(),
                                 [](const Span& c) { return c.end - c.begin == 1; });
    contiguous_ = singleColumns_;
    for (size_t i = 1; contiguous_ && i < columns.size(); ++i)
      contiguous_ = columns[i].begin == columns[0].begin + static_cast<int64_t>(i);
  }

  void Row(LONG y, DWORD* out) const override {
    const Span& rows = rows_[static_cast<size_t>(y - top_)];
    const size_t count = columns_.size();
    if (rows.end - rows.begin == 1 && singleColumns_) {
      const DWORD* source = SourceRow(rows.begin);
      if (contiguous_) {
        source += columns_[0].begin;
        for (size_t i = 0; i < count; ++i) out[i] = source[i] & kColourMask;
      } else {
        for (size_t i = 0; i < count; ++i) out[i] = source[columns_[i].begin] & kColourMask;
      }
      return;
    }
    for (size_t i = 0; i < count; ++i) out[i] = Combine(rows, columns_[i]) & kColourMask;
  }

 private:
  const DWORD* SourceRow(int64_t index) const { return bits_ + (index - firstRow_) * stride_; }

  // The source pixels folded onto one device pixel, combined by the stretch mode.
  DWORD Combine(const Span& rows, const Span& column) const {
    DWORD bitsAnd = 0xFFFFFFFFu, bitsOr = 0;
    uint64_t blue = 0, green = 0, red = 0, count = 0;
    auto add = [&](const DWORD* row) {
      for (int64_t x = column.begin; x < column.end; ++x) {
        const DWORD p = row[x];
        bitsAnd &= p;
        bitsOr |= p;
        blue += p & 0xFF;
        green += (p >> 8) & 0xFF;
        red += (p >> 16) & 0xFF;
        ++count;
      }
    };
    for (int64_t r = rows.begin; r < rows.end; ++r) add(SourceRow(r));
    switch (mode_) {
      case STRETCH_ANDSCANS: return bitsAnd;
      case STRETCH_ORSCANS: return bitsOr;
      default: {
        const uint64_t half = count / 2;
        return static_cast<DWORD>(((red + half) / count) << 16 | ((green + half) / count) << 8 |
                                  (blue + half) / count);
      }
    }
  }

  const std::vector<Span>& columns_;
  const std::vector<Span>& rows_;
  LONG top_;
  const DWORD* bits_;
  int64_t firstRow_;
  int64_t stride_;
  int mode_;
  bool singleColumns_;  // every device column shows one source column
  bool contiguous_;     // ... and they follow each other unscaled
};

// Draws what the two axes select inside area, the device's drawable area. bits holds the source
// row firstRow and those after it, stride pixels apart. False with the last error set when the
// device failed.
bool Transfer(DC& dc, const RECT& area, const Axis& x, const Axis& y, const DWORD* bits,
              int64_t firstRow, int64_t stride, int mode) {
  std::vector<Span> columns, rows;
  LONG left = 0, top = 0;
  try {
    const bool dropScans = mode == STRETCH_DELETESCANS;
    if (!MapAxis(x, area.left, area.right, dropScans, left, columns)) return true;
    if (!MapAxis(y, area.top, area.bottom, dropScans, top, rows)) return true;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  const RECT block{left, top, left + static_cast<LONG>(columns.size()),
                   top + static_cast<LONG>(rows.size())};
  return dc.DrawBlock(block, TransferRows(columns, rows, top, bits, firstRow, stride, mode));
}

int64_t Magnitude(int64_t v) { return v < 0 ? -v : v; }

// The pixels of a line from `from` up to, not including, `to` that lie inside area: one pixel
// per step along the longer axis, the other coordinate rounded to the nearest pixel.
void LinePoints(POINT from, POINT to, const RECT& area, std::vector<POINT>& points) {
  const int64_t dx = int64_t{to.x} - from.x;
  const int64_t dy = int64_t{to.y} - from.y;
  const bool alongX = Magnitude(dx) >= Magnitude(dy);
  const int64_t steps = std::max(Magnitude(dx), Magnitude(dy));
  if (steps == 0) return;
  const int64_t major0 = alongX ? from.x : from.y;
  const int64_t minor0 = alongX ? from.y : from.x;
  const int64_t majorStep = (alongX ? dx : dy) < 0 ? -1 : 1;
  const int64_t minorStep = (alongX ? dy : dx) < 0 ? -1 : 1;
  const unsigned __int128 minorLength = static_cast<unsigned __int128>(Magnitude(alongX ? dy : dx));
  const int64_t clip0 = alongX ? area.left : area.top;
  const int64_t clip1 = alongX ? area.right : area.bottom;
  const int64_t minorClip0 = alongX ? area.top : area.left;
  const int64_t minorClip1 = alongX ? area.bottom : area.right;
  // Steps whose major coordinate lies inside the area.
  int64_t k0 = majorStep > 0 ? clip0 - major0 : major0 - clip1 + 1;
  int64_t k1 = majorStep > 0 ? clip1 - major0 : major0 - clip0 + 1;
  k0 = std::max<int64_t>(k0, 0);
  k1 = std::min(k1, steps);
  for (int64_t k = k0; k < k1; ++k) {
    const unsigned __int128 twice = 2 * static_cast<unsigned __int128>(k) * minorLength +
                                    static_cast<unsigned __int128>(steps);
    const int64_t offset = static_cast<int64_t>(twice / (2 * static_cast<unsigned __int128>(steps)));
    const int64_t minor = minor0 + minorStep * offset;
    if (minor < minorClip0 || minor >= minorClip1) continue;
    const int64_t major = major0 + majorStep * k;
    points.push_back(alongX ? POINT{static_cast<LONG>(major), static_cast<LONG>(minor)}
                            : POINT{static_cast<LONG>(minor), static_cast<LONG>(major)});
  }
}

}  // namespace

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT usage) {
  DC* context = Find<DC>(dc);
  if (!context || !ValidDib(info, usage)) return 0;
  if (!bits && lines > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  RECT area;
  if (!context->DrawableArea(area)) return 0;  // before the empty cases: a gone device refuses all
  const int64_t bitmapWidth = info->bmiHeader.biWidth;
  const int64_t bitmapHeight = Magnitude(info->bmiHeader.biHeight);
  const bool bottomUp = info->bmiHeader.biHeight > 0;
  // Scan lines count in memory order, so the supplied lines are memory rows too.
  const int64_t firstLine = startScan;
  const int64_t endLine = std::min<int64_t>(int64_t{startScan} + lines, bitmapHeight);
  const Axis x{xDest, width, xSrc, width, false, 0, bitmapWidth};
  const Axis y{yDest, height, ySrc, height, bottomUp, firstLine, endLine};
  const int64_t shown = std::min<int64_t>(int64_t{ySrc} + height, endLine) - std::max<int64_t>(ySrc, firstLine);
  if (width == 0 || shown <= 0) return 0;
  if (!Transfer(*context, area, x, y, static_cast<const DWORD*>(bits), startScan, bitmapWidth,
                STRETCH_DELETESCANS)) {
    return 0;
  }
  return static_cast<int>(shown);
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
  DC* context = Find<DC>(dc);
  if (!context || !ValidDib(info, usage)) return 0;
  if (!bits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (rop != SRCCOPY) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  RECT area;
  if (!context->DrawableArea(area)) return 0;
  if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return 0;
  const bool bottomUp = info->bmiHeader.biHeight > 0;
  // An extent reaches from its origin to either side; opposite signs on an axis mirror it. The
  // rows of a bottom-up bitmap run upward, so there keeping the picture upright reverses them.
  auto axis = [](int64_t dest, int64_t destExtent, int64_t src, int64_t srcExtent, bool upward,
                 int64_t size) {
    const bool mirrored = (destExtent < 0) != (srcExtent < 0);
    return Axis{std::min(dest, dest + destExtent), Magnitude(destExtent),
                std::min(src, src + srcExtent), Magnitude(srcExtent), mirrored != upward, 0, size};
  };
  const Axis x = axis(xDest, destWidth, xSrc, srcWidth, false, info->bmiHeader.biWidth);
  const Axis y = axis(yDest, destHeight, ySrc, srcHeight, bottomUp, Magnitude(info->bmiHeader.biHeight));
  if (!Transfer(*context, area, x, y, static_cast<const DWORD*>(bits), 0, info->bmiHeader.biWidth,
                context->stretchMode)) {
    return 0;
  }
  // The scan lines asked for, but never more than the bitmap holds, drawn or not.
  return static_cast<int>(std::min<int64_t>(Magnitude(srcHeight), Magnitude(info->bmiHeader.biHeight)));
}

BOOL LineTo(HDC dc, int x, int y) {
  DC* context = Find<DC>(dc);
  RECT area;
  if (!context || !context->DrawableArea(area)) return FALSE;
  if (context->pen->visible) {
    std::vector<POINT> points;
    try {
      LinePoints(context->position, POINT{x, y}, area, points);
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    if (!points.empty() && !context->DrawPoints(points, context->pen->pixel)) return FALSE;
  }
  context->position = POINT{x, y};  // only when the call succeeds
  return TRUE;
}
