#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/Memory.h>

#include <cstdlib>

void* KQAllocBytes(uint64_t bytes) {
  if (bytes > 0xFFFFFFFFu) throw CMemoryException();
  // A zero-byte request still gets a block of its own, as the class library's allocator does.
  void* block = std::malloc(bytes ? static_cast<size_t>(bytes) : 1);
  if (!block) throw CMemoryException();
  return block;
}

void KQFreeBytes(void* block) { std::free(block); }
