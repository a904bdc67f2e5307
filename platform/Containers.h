// Standard containers over the library's allocator, so that their allocation failures raise
// CMemoryException like every other allocation of the library (never std::bad_alloc).
#pragma once

#include <KQCommon/platform/Memory.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using KQText = std::basic_string<char, std::char_traits<char>, KQAllocator<char>>;
template <class T>
using KQVector = std::vector<T, KQAllocator<T>>;

// A text that the C library allocated (getcwd, realpath) copied into a KQText. The C library's
// block is freed in any case, also when the copy raises.
inline KQText KQTextOfHostBlock(char* block) {
  const std::unique_ptr<char, void (*)(void*)> hostBlock(block, std::free);
  return KQText(block);
}
