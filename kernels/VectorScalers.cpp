// The part of a source line that the vector scalers may read.
#include "kernels/VectorScalers.h"

#include <algorithm>

namespace kq_kernels {

ReadablePart ReadablePartOf(const DWORD* table, int count, bool withNeighbours) {
  auto pixel = [](DWORD e) { return static_cast<int>((e & 0xFFFFu) >> 2); };
  auto last = [&](DWORD e) { return pixel(e) + (withNeighbours && (e & 0x00FF0000u) ? 1 : 0); };
  const DWORD first = table[0], final = table[count - 1];
  return {std::min(pixel(first), pixel(final)), std::max(last(first), last(final))};
}

}  // namespace kq_kernels
