// The fills of CKQBuffer: one colour into a rectangle (ClearAll), the colour-bar test pattern
// (ColorBar) and a colour in front of or behind the picture (MixColor).
#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/kernels/KQKernels.h>

#include "buffer/RecordCheck.h"
#include "kernels/Kernels.h"
#include "kernels/StreamingStores.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

bool HasPixels(const KQBuffer& b) {
  return b.m_nWidth > 0 && b.m_nHeight > 0 && b.m_nPitch > 0 && b.m_pBits;
}

DWORD* RowAt(const KQBuffer& b, LONG column, int64_t row) {
  return b.m_pBits + static_cast<std::ptrdiff_t>(row) * b.m_nPitch + column;
}

// Whether `rows` rows of `width` pixels are too many to stay in the caches.
bool StreamsRows(int64_t rows, int64_t width) {
  return kq_kernels::StreamsTheDestination(static_cast<uint64_t>(rows) *
                                           static_cast<uint64_t>(width) * sizeof(DWORD));
}

// How a fill stores its rows: with the buffer's kernel, or around the caches for an MMX buffer
// whose filled rows would not stay in them.
enum class RowFill { kWords, kVectors, kStreaming };

RowFill RowFillOf(const KQBuffer& b, int64_t rows, int64_t width) {
  if (!(b.m_dwFlags & BUFFER_FLAG_MMX)) return RowFill::kWords;
  return StreamsRows(rows, width) ? RowFill::kStreaming : RowFill::kVectors;
}

void FillRow(RowFill fill, DWORD* row, DWORD colour, int count) {
  if (fill == RowFill::kStreaming)
    StreamMemset(row, colour, count);
  else if (fill == RowFill::kVectors)
    MMX_FastMemset(row, colour, count);
  else
    dmemset(row, static_cast<int>(colour), count);
}

void EndFill(RowFill fill) {
  if (fill == RowFill::kStreaming) StreamFence();
}

bool IsOpaque(DWORD colour) { return colour >= 0xFF000000u; }
bool IsTransparent(DWORD colour) { return colour <= 0x00FFFFFFu; }

}  // namespace

void CKQBuffer::ClearAll(DWORD colour, const RECT* rect, FIELD field) {
  if (!kq_buffer::AcceptsRecords({this}) || !HasPixels(*this)) return;
  if (!rect && field == FIELD_BOTH) {
    const RowFill fill = RowFillOf(*this, m_nHeight, m_nWidth);
    for (int64_t row = 0; row < m_nHeight; ++row)
      FillRow(fill, RowAt(*this, 0, row), colour, m_nWidth);
    EndFill(fill);
    return;
  }
  const RECT bounds{0, 0, m_nWidth, m_nHeight};
  RECT r;
  if (!IntersectRect(&r, rect ? rect : &bounds, &bounds)) return;

  // Rows are counted in 64 bits: the moved end and the last step may pass INT_MAX.
  const int64_t step = field == FIELD_ODD || field == FIELD_EVEN ? 2 : 1;
  int64_t first = r.top;
  if (field == FIELD_ODD && (first & 1) == 0) ++first;
  if (field == FIELD_EVEN && (first & 1) == 1) ++first;
  // The end moves down with the first row, so a field fill may touch the row just below the
  // rectangle, never one below the buffer.
  const int64_t end = std::min<int64_t>(r.bottom + (first - r.top), m_nHeight);
  const RowFill fill =
      RowFillOf(*this, (std::max<int64_t>(end - first, 0) + step - 1) / step, r.right - r.left);
  for (int64_t row = first; row < end; row += step)
    FillRow(fill, RowAt(*this, r.left, row), colour, r.right - r.left);
  EndFill(fill);
}

void CKQBuffer::ColorBar(const RECT* rect) {
  static const DWORD kBars[8] = {0xFFFFFFFF, 0xFFBFBF00, 0xFF00BFBF, 0xFF00BF00,
                                 0xFFBF00BF, 0xFFBF0000, 0xFF0000BF, 0xFF000000};
  if (!kq_buffer::AcceptsRecords({this}) || !HasPixels(*this)) return;
  const int64_t left = rect ? rect->left : 0;
  const LONG top = rect ? rect->top : 0;
  const LONG bottom = rect ? rect->bottom : m_nHeight;
  // The width is taken in 64 bits (right - left can leave the 32-bit range); every bar edge lies
  // between left and right and so fits again.
  const int64_t w = (rect ? rect->right : m_nWidth) - left;
  const int64_t b = w / 8, r = w % 8;
  // Each bar is clipped to the buffer on its own, as a fill of its rectangle would be; all share
  // the rows, which are drawn one by one, so the frame is passed over once (eight passes over
  // every row, one a bar, took twice as long as a fill of the frame).
  const RECT bounds{0, 0, m_nWidth, m_nHeight};
  RECT visible[8];
  int bars = 0;
  DWORD colours[8];
  for (int bar = 0; bar < 8; ++bar) {
    const int64_t barLeft = left + bar * b;
    const int64_t barRight = barLeft + b + (bar == 7 ? r : 0);
    const RECT barRect{static_cast<LONG>(barLeft), top, static_cast<LONG>(barRight), bottom};
    if (!IntersectRect(&visible[bars], &barRect, &bounds)) continue;
    colours[bars++] = kBars[bar];
  }
  if (bars == 0) return;
  // The segments of a row are filled in place, without a kernel call each: eight calls a row cost
  // a fifth more than one fill of the whole row, and copying the first row costs the reads. A
  // pattern too large for the caches is stored around them, a segment at a time.
  const bool streams =
      StreamsRows(visible[0].bottom - visible[0].top, visible[bars - 1].right - visible[0].left);
  for (int64_t row = visible[0].top; row < visible[0].bottom; ++row)
    for (int i = 0; i < bars; ++i) {
      DWORD* const segment = RowAt(*this, visible[i].left, row);
      const int width = visible[i].right - visible[i].left;
      if (streams)
        StreamMemset(segment, colours[i], width);
      else
        std::fill_n(segment, width, colours[i]);
    }
  if (streams) StreamFence();
}

void CKQBuffer::MixColor(DWORD colour, const RECT* rect, DWORD mode, FIELD field) {
  if (!kq_buffer::AcceptsRecords({this})) return;
  if (mode == BLT_COPY) {
    ClearAll(colour, rect, field);
    return;
  }
  if (mode != BLT_MIX && mode != BLT_MIX_NOT) return;
  if (mode == BLT_MIX && IsOpaque(colour)) {
    ClearAll(colour, rect, field);  // with ClearAll's own row rules
    return;
  }
  if (mode == BLT_MIX && IsTransparent(colour)) return;
  if (!HasPixels(*this)) return;

  CRect r(0, 0, m_nWidth, m_nHeight);
  if (rect) {
    r = *rect;
    TrasfromRectToVisible(r);
  }
  int64_t step = 2, first = r.top;
  if (field == FIELD_ODD && (first & 1) == 0) ++first;
  if (field == FIELD_EVEN && (first & 1) == 1) ++first;
  if (field == FIELD_BOTH) step = 1;
  const int n = r.right - r.left;
  if (n <= 0) return;

  for (int64_t row = first; row < r.bottom; row += step) {
    DWORD* p = RowAt(*this, r.left, row);
    if (mode == BLT_MIX)
      MMX_MixColorToBK(colour, p, n);  // the colour in front
    else if (IsOpaque(colour))
      MMX_MixColorToSolidBK(p, colour, n);
    else
      MMX_MixColorToBK(p, colour, n);  // the colour behind
  }
}
