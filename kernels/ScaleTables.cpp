// Scale tables of the stretches, the line-parity step of the field-preserving stretch and the
// nearest-index table offered to outside callers.
#include <KQCommon/platform/Memory.h>

#include "kernels/Kernels.h"

void CreateBiLinerScaleTable(DWORD* table, int sourceCount, int destinationCount, int byteOffsets) {
  // No destination entries, or no source pixel to point at: nothing to write.
  if (destinationCount <= 0 || sourceCount <= 0) return;
  // sourceCount - 1: every position lies before the last source pixel, so the next one exists.
  const double ratio = (sourceCount - 1) / static_cast<double>(destinationCount);
  for (int i = 0; i < destinationCount; ++i) {
    const double x = i * ratio;
    int b = static_cast<int>(x);
    if (b >= sourceCount) b = sourceCount - 1;
    const DWORD w = static_cast<DWORD>(static_cast<int>((x - b) * 255.0)) & 0xFFu;
    const DWORD position = byteOffsets ? static_cast<DWORD>(b) * 4 : static_cast<DWORD>(b);
    table[i] = position | (w << 16);
  }
}

void AdjustField(int row, DWORD& line) {
  if (row & 1) {
    if (!(line & 1) && line != 0) line -= 1;
  } else {
    line &= ~1u;
  }
}

LONG* MTGetStretchTable(LONG sourceCount, LONG destinationCount) {
  // Negative counts name no table; a table whose byte size needs more than 32 bits is refused.
  if (sourceCount <= 0 || destinationCount <= 0 || destinationCount > 0x3FFFFFFF) return nullptr;
  LONG* table = KQAllocArray<LONG>(static_cast<uint64_t>(destinationCount));
  if (sourceCount == destinationCount) {
    for (LONG i = 0; i < destinationCount; ++i) table[i] = i;
  } else if (sourceCount == 1) {
    for (LONG i = 0; i < destinationCount; ++i) table[i] = 0;
  } else {
    const double ratio = sourceCount / static_cast<double>(destinationCount);
    for (LONG i = 0; i < destinationCount; ++i) table[i] = static_cast<LONG>(i * ratio);
  }
  return table;
}

void MTFreeStretchTable(LONG* table) {
  KQFreeArray(table);  // null is ignored
}
