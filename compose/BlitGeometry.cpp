#include "compose/BlitGeometry.h"

#include <algorithm>

namespace kq_compose {

BlitGeometry PlaceBlit(LONG destWidth, LONG destHeight, LONG x, LONG y, const KQBuffer* source,
                       LONG srcLeft, LONG srcTop, LONG srcRight, LONG srcBottom, const RECT* clip,
                       FIELD field) {
  BlitGeometry g;
  if (!source || !source->m_pBits) return g;

  // 64-bit throughout: moving a negative position into the source rectangle (and back) and
  // adding the width to the position can leave the 32-bit range.
  int64_t left = srcLeft, top = srcTop;
  int64_t right = srcRight == -1 ? source->m_nWidth : srcRight;
  int64_t bottom = srcBottom == -1 ? source->m_nHeight : srcBottom;
  int64_t px = x, py = y;
  if (px < 0) { left -= px; px = 0; }
  if (py < 0) { top -= py; py = 0; }
  if (left < 0) { px -= left; left = 0; }
  if (top < 0) { py -= top; top = 0; }
  right = std::min<int64_t>(right, source->m_nWidth);
  bottom = std::min<int64_t>(bottom, source->m_nHeight);
  if (left > right || top > bottom || right < 0 || bottom < 0) return g;

  int64_t w = right - left, h = bottom - top;
  if (px + w > destWidth) w = destWidth - px;
  if (py + h > destHeight) h = destHeight - py;

  int64_t boundLeft = 0, boundTop = 0, boundRight = destWidth, boundBottom = destHeight;
  if (clip) {
    boundLeft = clip->left;
    boundTop = clip->top;
    boundRight = clip->right;
    boundBottom = clip->bottom;
  }
  const int64_t rLeft = std::max(boundLeft, px), rRight = std::min(boundRight, px + w);
  const int64_t rTop = std::max(boundTop, py), rBottom = std::min(boundBottom, py + h);
  if (rLeft >= rRight || rTop >= rBottom) return g;

  int64_t t = rTop - py;
  const int64_t end = rBottom - py;
  const int64_t parity = (py + t) & 1;  // 1: the first row is odd
  if (field == FIELD_ODD && parity == 0) ++t;
  if (field == FIELD_EVEN && parity == 1) ++t;
  const int64_t step = field == FIELD_BOTH ? 1 : 2;
  if (t >= end) return g;

  g.ok = true;
  g.destRow = py + t;
  g.destColumn = rLeft;
  g.sourceRow = top + t;
  g.sourceColumn = left + (rLeft - px);
  g.width = rRight - rLeft;
  g.rows = (end - t + step - 1) / step;
  g.step = step;
  return g;
}

}  // namespace kq_compose
