// Placement of a blit: the clipping and field selection shared by the plain blits and the
// background composites, and the fade classes every blit branches on.
#pragma once

#include <KQCommon/buffer/KQBuffer.h>

#include <cstddef>
#include <cstdint>

namespace kq_compose {

// The rows a blit touches. Every value is computed in 64 bits: positions and rectangles may lie
// anywhere in the 32-bit range and their sums may leave it, yet the rows described always lie
// inside the destination (and inside the source rectangle, clamped to the source).
struct BlitGeometry {
  bool ok = false;          // false: nothing to draw (refused source, clipped away, empty field)
  int64_t destRow = 0;      // first destination row touched
  int64_t destColumn = 0;   // first destination column touched
  int64_t sourceRow = 0;    // source row opposite destRow
  int64_t sourceColumn = 0; // source column opposite destColumn
  int64_t width = 0;        // pixels per row, > 0 when ok
  int64_t rows = 0;         // rows touched, > 0 when ok
  int64_t step = 1;         // rows from one touched row to the next: 1, or 2 for a field
};

// Clips the source rectangle (right or bottom -1: the source's width or height) placed at (x, y)
// against the destination of destWidth x destHeight and the clip rectangle (null: the
// destination's bounds; otherwise used as given, since the placed rectangle already lies inside
// the destination), then keeps the rows of `field` by the parity of the destination row; a value
// outside the enumeration keeps every second row from the first. The source must have pixels.
BlitGeometry PlaceBlit(LONG destWidth, LONG destHeight, LONG x, LONG y, const KQBuffer* source,
                       LONG srcLeft, LONG srcTop, LONG srcRight, LONG srcBottom, const RECT* clip,
                       FIELD field);

// Every blit branches on the class of its fade, never on the value itself.
enum class FadeClass {
  kInvisible,  // 0
  kFaded,      // 1 to 254: the kernels with fade receive the value
  kFull,       // 255, above 255 or negative: the kernels without fade
};

inline FadeClass ClassifyFade(int fade) {
  if (fade == 0) return FadeClass::kInvisible;
  return fade >= 1 && fade <= 254 ? FadeClass::kFaded : FadeClass::kFull;
}

// Address of (column, row) of a buffer; the offset is formed in the pointer's width.
inline DWORD* PixelAt(const KQBuffer& buffer, int64_t column, int64_t row) {
  return buffer.m_pBits + static_cast<std::ptrdiff_t>(row) * buffer.m_nPitch +
         static_cast<std::ptrdiff_t>(column);
}

}  // namespace kq_compose
