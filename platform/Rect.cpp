/*
 * Rectangle arithmetic on plain RECT values, with no shared state. A null pointer makes the
 * operations return FALSE before anything is written, while the emptiness test counts null as
 * empty.
 */
#include <KQCommon/platform/WinTypes.h>

#include <algorithm>

// Equal edges already count as empty, so left 10 with right 10 has no width.
BOOL IsRectEmpty(const RECT* rect) {
  return !rect || rect->left >= rect->right || rect->top >= rect->bottom;
}

BOOL SetRectEmpty(RECT* rect) {
  if (!rect) return FALSE;
  *rect = RECT{0, 0, 0, 0};
  return TRUE;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL CopyRect(RECT* dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

// Edges wrap separately: moving right 2147483647 by 1 gives -2147483648, which can leave the
// rectangle empty.
BOOL OffsetRect(RECT* rect, int dx, int dy) {
  if (!rect) return FALSE;
  // Wrap like the 32-bit original instead of overflowing signed arithmetic.
  rect->left = static_cast<LONG>(static_cast<uint32_t>(rect->left) + static_cast<uint32_t>(dx));
  rect->right = static_cast<LONG>(static_cast<uint32_t>(rect->right) + static_cast<uint32_t>(dx));
  rect->top = static_cast<LONG>(static_cast<uint32_t>(rect->top) + static_cast<uint32_t>(dy));
  rect->bottom = static_cast<LONG>(static_cast<uint32_t>(rect->bottom) + static_cast<uint32_t>(dy));
  return TRUE;
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Computed in a local first, so dst may be a or b. Spans 0 to 10 and 5 to 20 meet in 5 to 10.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(a) || IsRectEmpty(b) || IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
