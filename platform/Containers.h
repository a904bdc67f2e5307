// Standard containers over the library's allocator, so that their allocation failures raise
// CMemoryException like every other allocation of the library (never std::bad_alloc).
#pragma once

#include <KQCommon/platform/Memory.h>

#include <string>
#include <vector>

using KQText = std::basic_string<char, std::char_traits<char>, KQAllocator<char>>;
template <class T>
using KQVector = std::vector<T, KQAllocator<T>>;
