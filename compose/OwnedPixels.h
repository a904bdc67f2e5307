// A block of pixels from the library's allocator that is released when it goes out of scope.
#pragma once

#include <KQCommon/platform/Memory.h>

#include <memory>

struct PixelBlockRelease {
  void operator()(DWORD* block) const { KQFreeArray(block); }
};
using OwnedPixels = std::unique_ptr<DWORD[], PixelBlockRelease>;

// Raises CMemoryException when the block cannot be allocated.
inline OwnedPixels AllocPixels(uint64_t count) { return OwnedPixels(KQAllocArray<DWORD>(count)); }
