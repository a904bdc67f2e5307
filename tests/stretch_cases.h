// Random requests for the stretch and background tests: rectangles of every relation in size to
// each other and to their buffers, including extreme coordinates, and every mode, fade class
// and field.
#pragma once

#include "KernelForms.h"
#include "stretch_model.h"

#include <KQCommon/KQCommon.h>

#include <climits>
#include <random>

namespace cases {

// The protected workers, reachable from the tests.
class TestBuffer : public CKQBuffer {
 public:
  explicit TestBuffer(KQBuffer* record) : CKQBuffer(record) {}
  using CKQBuffer::_BitBltWithBk;
  using CKQBuffer::_BitBltWithoutLock;
};

inline int Pick(std::mt19937& rng, std::initializer_list<int> values) {
  return values.begin()[rng() % values.size()];
}
inline int Uniform(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

inline int RandomFade(std::mt19937& rng) {
  switch (rng() % 6) {
    case 0: return 0;
    case 1: return Uniform(rng, 1, 254);
    case 2: return Pick(rng, {1, 128, 254});
    case 3: return 255;
    default: return Pick(rng, {256, 300, -5, INT_MIN, INT_MAX});
  }
}
inline DWORD RandomMode(std::mt19937& rng) {
  return static_cast<DWORD>(Pick(rng, {1, 2, 3, 7, 0}));
}
inline int RandomField(std::mt19937& rng) { return Pick(rng, {0, 1, 2, 2, 5, -1}); }

// A coordinate mostly inside the buffer's range, sometimes before or after it, now and then an
// extreme one.
inline LONG Coordinate(std::mt19937& rng, int extent) {
  if (rng() % 60 == 0) return Pick(rng, {INT_MIN, INT_MIN + 1, -1000000000, 1000000000, INT_MAX});
  if (rng() % 8 == 0) return Uniform(rng, -12, extent + 6);
  return Uniform(rng, -2, extent - 1);
}

// The far edge of a rectangle: usually an extent up to twice the buffer's, sometimes the other
// rectangle's, none, inverted or extreme.
inline LONG FarEdge(std::mt19937& rng, LONG near, int extent, int64_t otherExtent) {
  if (rng() % 60 == 0) return Pick(rng, {INT_MIN, INT_MAX, -1});
  switch (rng() % 24) {
    case 0: return near;                                                   // empty
    case 1: return static_cast<LONG>(int64_t{near} - Uniform(rng, 1, 4));  // inverted
    case 2:
    case 3: return static_cast<LONG>(int64_t{near} + otherExtent);  // same size as the other
    default: return static_cast<LONG>(int64_t{near} + Uniform(rng, 1, extent * 2 + 2));
  }
}

inline model::Surface RandomDestination(std::mt19937& rng) {
  const int w = Uniform(rng, 1, 40), h = Uniform(rng, 1, 36);
  model::Surface s(w, h, w + Uniform(rng, 0, 3), rng() % 2 ? BUFFER_FLAG_MMX : 0);
  model::Randomize(s, rng);
  return s;
}

// A source whose memory ends at its last pixel half of the time, so that reads past the right
// edge of the last line or below it leave the allocation.
inline model::Surface RandomSource(std::mt19937& rng) {
  const int w = rng() % 4 ? Uniform(rng, 1, 40) : Pick(rng, {1, 1, 2});
  const int h = rng() % 4 ? Uniform(rng, 1, 36) : Pick(rng, {1, 1, 2});
  const bool exact = rng() % 2;
  model::Surface s(w, h, exact ? w : w + Uniform(rng, 0, 3), 0, exact ? 0 : model::kGuard);
  model::Randomize(s, rng);
  return s;
}

inline std::optional<RECT> RandomClip(std::mt19937& rng, const model::Surface& dst) {
  if (rng() % 2) return std::nullopt;
  const int w = dst.record.m_nWidth, h = dst.record.m_nHeight;
  if (rng() % 10 == 0) return RECT{-100, -100, w + 100, h + 100};
  const LONG l = Uniform(rng, -4, w - 1), t = Uniform(rng, -4, h - 1);
  const int emptyOrInverted = rng() % 10 == 0 ? Uniform(rng, -3, 0) : 1;
  return RECT{l, t, l + emptyOrInverted * Uniform(rng, 1, w + 4), t + Uniform(rng, 1, h + 4)};
}

inline model::StretchArgs RandomStretch(std::mt19937& rng, const model::Surface& dst,
                                        const model::Surface& src) {
  model::StretchArgs a{};
  const int sw = src.record.m_nWidth, sh = src.record.m_nHeight;
  const int dw = dst.record.m_nWidth, dh = dst.record.m_nHeight;
  a.srcLeft = Coordinate(rng, sw);
  a.srcTop = Coordinate(rng, sh);
  a.srcRight = rng() % 4 == 0 ? -1 : FarEdge(rng, a.srcLeft, sw, sw);
  a.srcBottom = rng() % 4 == 0 ? -1 : FarEdge(rng, a.srcTop, sh, sh);
  const int64_t srcW = int64_t{a.srcRight == -1 ? sw : a.srcRight} - a.srcLeft;
  const int64_t srcH = int64_t{a.srcBottom == -1 ? sh : a.srcBottom} - a.srcTop;
  a.left = Coordinate(rng, dw);
  a.top = Coordinate(rng, dh);
  a.right = FarEdge(rng, a.left, dw, srcW);
  a.bottom = FarEdge(rng, a.top, dh, srcH);
  if (rng() % 8 == 0) {  // same size as the source rectangle in both directions
    a.right = static_cast<LONG>(int64_t{a.left} + srcW);
    a.bottom = static_cast<LONG>(int64_t{a.top} + srcH);
  }
  a.mode = RandomMode(rng);
  a.fade = RandomFade(rng);
  a.clip = RandomClip(rng, dst);
  a.field = RandomField(rng);
  return a;
}

inline const RECT* ClipOf(const std::optional<RECT>& clip) { return clip ? &*clip : nullptr; }

// Pins the kernel forms for the life of the object.
class KernelFormScope {
 public:
  explicit KernelFormScope(DWORD mask) : m_previous(KQSetKernelFeatures(mask)) {}
  ~KernelFormScope() { KQSetKernelFeatures(m_previous); }

 private:
  DWORD m_previous;
};

// Index of the first differing word, or -1.
inline long FirstDifference(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
  const auto m = std::mismatch(a.begin(), a.end(), b.begin());
  return m.first == a.end() ? -1 : static_cast<long>(m.first - a.begin());
}

}  // namespace cases
