// Per-pixel arithmetic shared by the plain kernels and the scalar edges of the vector ones.
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include <cstring>

namespace kq_kernels {

constexpr DWORD kColourMask = 0x00FFFFFFu;

inline DWORD AlphaOf(DWORD pixel) { return pixel >> 24; }

// (alpha * fade) >> 8, low 8 bits, for any fade: the product wraps as unsigned 32-bit, and its bits
// 8-15 depend only on the low 16 bits of the fade, which is what the vector forms multiply.
inline DWORD FadeAlpha(DWORD alpha, DWORD fade) { return ((alpha * fade) >> 8) & 0xFFu; }

inline DWORD WithAlpha(DWORD pixel, DWORD alpha) { return (pixel & kColourMask) | (alpha << 24); }

// Table row of an opaque bottom, formed without reading the table: A = 255, W = top alpha.
inline DWORD OpaqueBottomEntry(DWORD topAlpha) { return (0xFF00u | topAlpha) * 0x00010001u; }

// The table mix: each colour byte becomes (bottom * (256 - W) + top * W) / 256, the alpha A.
inline DWORD MixByEntry(DWORD bottom, DWORD top, DWORD entry) {
  const DWORD weight = entry & 0xFFu;
  DWORD result = entry & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const DWORD b = (bottom >> shift) & 0xFFu;
    const DWORD t = (top >> shift) & 0xFFu;
    result |= ((b * (256 - weight) + t * weight) >> 8) << shift;
  }
  return result;
}

inline DWORD TableMix(const DWORD* table, DWORD bottom, DWORD top, DWORD topAlpha) {
  return MixByEntry(bottom, top, table[AlphaOf(bottom) * 256 + topAlpha]);
}

// Rows of the three-row kernels may lie at any byte address.
inline DWORD LoadPixel(const DWORD* p) {
  DWORD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StorePixel(DWORD* p, DWORD v) { std::memcpy(p, &v, sizeof v); }

}  // namespace kq_kernels
