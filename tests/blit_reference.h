// A plain reference of the blits for the tests: where each pixel goes (pixel by pixel, in 64
// bits), what each pixel becomes (by mode, fade class and flag), buffers with guard words, and
// random arguments around the buffers with now and then one at an end of the 32-bit range.
#pragma once

#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/kernels/KQKernels.h>

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <random>
#include <utility>
#include <vector>

namespace blit_reference {

struct Placement {
  LONG destWidth, destHeight, x, y;
  LONG srcLeft, srcTop, srcRight, srcBottom;
  bool hasClip;
  RECT clip;
  int field;
};

using PixelMap = std::map<std::pair<int64_t, int64_t>, std::pair<int64_t, int64_t>>;

// The placement pixel by pixel: destination pixel (X, Y) shows source pixel
// (X - x + srcLeft, Y - y + srcTop) when it lies inside the destination and the clip, at or
// right of and below the position, and inside the source rectangle clamped to the source. The
// field then keeps rows by their parity (a value outside the enumeration: every second row from
// the first one drawn).
inline PixelMap ModelPlacement(const Placement& p, const KQBuffer& source) {
  const int64_t right = p.srcRight == -1 ? source.m_nWidth : p.srcRight;
  const int64_t bottom = p.srcBottom == -1 ? source.m_nHeight : p.srcBottom;
  auto inside = [&](int64_t d, int64_t pos, int64_t srcStart, int64_t srcEnd, int64_t srcSize,
                    int64_t clipStart, int64_t clipEnd) {
    const int64_t s = d - pos + srcStart;
    return d >= pos && s >= 0 && s < srcEnd && s < srcSize && d >= clipStart && d < clipEnd;
  };
  const int64_t clipLeft = p.hasClip ? p.clip.left : INT64_MIN;
  const int64_t clipRight = p.hasClip ? p.clip.right : INT64_MAX;
  const int64_t clipTop = p.hasClip ? p.clip.top : INT64_MIN;
  const int64_t clipBottom = p.hasClip ? p.clip.bottom : INT64_MAX;
  PixelMap map;
  int64_t firstRow = -1;
  for (int64_t Y = 0; Y < p.destHeight; ++Y) {
    if (!inside(Y, p.y, p.srcTop, bottom, source.m_nHeight, clipTop, clipBottom)) continue;
    bool anyColumn = false;
    for (int64_t X = 0; X < p.destWidth; ++X)
      anyColumn |= inside(X, p.x, p.srcLeft, right, source.m_nWidth, clipLeft, clipRight);
    if (!anyColumn) continue;
    if (firstRow < 0) firstRow = Y;
    const bool keep = p.field == FIELD_ODD    ? (Y & 1) == 1
                      : p.field == FIELD_EVEN ? (Y & 1) == 0
                      : p.field == FIELD_BOTH ? true
                                              : ((Y - firstRow) & 1) == 0;
    if (!keep) continue;
    for (int64_t X = 0; X < p.destWidth; ++X)
      if (inside(X, p.x, p.srcLeft, right, source.m_nWidth, clipLeft, clipRight))
        map[{X, Y}] = {X - p.x + p.srcLeft, Y - p.y + p.srcTop};
  }
  return map;
}

// What a destination pixel becomes from source pixel `s`, by mode, fade and the destination's
// BUFFER_FLAG_MMX (which changes no pixel): the single-pixel call of the row kernel the blit
// stands for.
inline DWORD ModelPixel(DWORD d, DWORD s, DWORD mode, int fade) {
  const bool faded = fade >= 1 && fade <= 254;
  if (fade == 0) return mode == BLT_COPY ? 0u : d;
  if (mode == BLT_COPY) {
    if (!faded) return s;
    MMX_FastMemcpyWithFade(&d, &s, 1, fade);
  } else if (mode == BLT_MIX) {
    faded ? MMX_ColorMixBufWithFade(&d, &s, 1, fade) : MMX_ColorMixBuf(&d, &s, 1);
  } else {
    faded ? MMX_ColorMixBufWithFade_Not(&d, &s, 1, fade) : MMX_ColorMixBuf_Not(&d, &s, 1);
  }
  return d;
}

// Pixels with every kind of alpha: transparent, opaque and in between.
inline DWORD RandomPixel(std::mt19937& rng) {
  const DWORD colour = rng() & 0x00FFFFFFu;
  switch (rng() % 4) {
    case 0: return colour;
    case 1: return colour | 0xFF000000u;
    default: return colour | (rng() << 24);
  }
}

// A buffer inside a larger block: guard words before and after, columns between width and
// pitch, all holding random pixels, so that a comparison of the whole block shows every word
// written out of place.
struct Canvas {
  static constexpr int kGuard = 16;
  std::vector<DWORD> block;
  KQBuffer record;

  Canvas(int width, int height, int pitch, DWORD flags, std::mt19937& rng)
      : block(static_cast<size_t>(pitch) * height + 2 * kGuard) {
    for (DWORD& w : block) w = RandomPixel(rng);
    record.m_nWidth = width;
    record.m_nHeight = height;
    record.m_nPitch = pitch;
    record.m_dwFlags = flags;
    record.m_pBits = block.data() + kGuard;
  }
  Canvas(const Canvas& other) : block(other.block), record(other.record) {
    record.m_pBits = block.data() + kGuard;
  }
  Canvas& operator=(const Canvas&) = delete;
  DWORD& At(int64_t x, int64_t y) { return record.m_pBits[y * record.m_nPitch + x]; }
};

// A destination over a canvas; exposes the protected row-parallel blit.
class Destination : public CKQBuffer {
 public:
  explicit Destination(const KQBuffer& r) : CKQBuffer(r.m_nWidth, r.m_nHeight, r.m_pBits) {
    m_nPitch = r.m_nPitch;
    m_dwFlags = r.m_dwFlags;
  }
  using CKQBuffer::_BitBltWithoutLock;
};

// Compares two canvases word by word, guards included; names the first difference.
inline testing::AssertionResult SameBlock(const Canvas& got, const Canvas& want) {
  for (size_t i = 0; i < want.block.size(); ++i)
    if (got.block[i] != want.block[i]) {
      std::ostringstream s;
      s << "word " << static_cast<long>(i) - Canvas::kGuard << " from the first pixel: got 0x"
        << std::hex << got.block[i] << ", want 0x" << want.block[i];
      return testing::AssertionFailure() << s.str();
    }
  return testing::AssertionSuccess();
}

// The destination as the reference has it after the blit, and the blit's result.
inline int ModelBlit(Canvas& dest, const KQBuffer& source, const Placement& p, DWORD mode,
                     int fade) {
  if (!source.m_pBits) return 0;
  const PixelMap map = ModelPlacement(p, source);
  for (const auto& [to, from] : map)
    dest.At(to.first, to.second) =
        ModelPixel(dest.At(to.first, to.second),
                   source.m_pBits[from.second * source.m_nPitch + from.first], mode, fade);
  return map.empty() ? 0 : 1;
}

// Mostly small values around the buffers, now and then one at an end of the 32-bit range.
inline LONG Pick(std::mt19937& rng, int low, int high) {
  static const LONG kEnds[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 1 << 30,
                               -(1 << 30), INT_MAX - 5, INT_MIN + 5};
  if (rng() % 40 == 0) return kEnds[rng() % (sizeof kEnds / sizeof kEnds[0])];
  return low + static_cast<LONG>(rng() % static_cast<unsigned>(high - low + 1));
}

inline LONG PickEnd(std::mt19937& rng) { return rng() % 2 == 0 ? -1 : Pick(rng, -2, 14); }

inline const int kFields[] = {FIELD_ODD, FIELD_EVEN, FIELD_BOTH, 3, -1, 7};

// A placement on a destination of the given size: positions and rectangles inside, across and
// outside the buffers, right and bottom often -1, a clip rectangle or none, every field value
// and some outside the enumeration.
inline Placement RandomPlacement(std::mt19937& rng, LONG destWidth, LONG destHeight) {
  Placement p{destWidth, destHeight, Pick(rng, -8, 10), Pick(rng, -8, 10), Pick(rng, -4, 6),
              Pick(rng, -4, 6), PickEnd(rng), PickEnd(rng), rng() % 2 == 0, RECT{},
              kFields[rng() % 6]};
  p.clip = RECT{Pick(rng, -4, 6), Pick(rng, -4, 6), Pick(rng, 2, 16), Pick(rng, 2, 16)};
  return p;
}

}  // namespace blit_reference
