// The library's one allocator. Every block that changes owner between a caller and the library
// (adopted pixel or wave memory, detached memory-file contents) comes from here and goes back
// here. Failure raises CMemoryException; releasing null does nothing.
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Blocks are limited to 32-bit sizes, as on the 32-bit original: a request above 0xFFFFFFFF
// bytes fails. Callers that compute a size in 32 bits saturate to 0xFFFFFFFF instead of
// wrapping, so an oversized request fails rather than returning a short block.
KQ_API void* KQAllocBytes(uint64_t bytes);
KQ_API void KQFreeBytes(void* block);

// count * size without overflow: saturates at UINT64_MAX, which KQAllocBytes refuses.
inline uint64_t KQSaturatingBytes(uint64_t count, uint64_t size) {
  return size != 0 && count > UINT64_MAX / size ? UINT64_MAX : count * size;
}

// An uninitialised array of a trivial type.
template <class T>
T* KQAllocArray(uint64_t count) {
  static_assert(std::is_trivial<T>::value, "KQAllocArray holds trivial elements only");
  static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned element type");
  return static_cast<T*>(KQAllocBytes(KQSaturatingBytes(count, sizeof(T))));
}

template <class T>
void KQFreeArray(T* block) {
  KQFreeBytes(block);
}

// One object constructed in a block of the allocator.
template <class T, class... A>
T* KQNew(A&&... args) {
  static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned object type");
  void* block = KQAllocBytes(sizeof(T));
  try {
    return ::new (block) T(std::forward<A>(args)...);
  } catch (...) {
    KQFreeBytes(block);
    throw;
  }
}

template <class T>
void KQDelete(T* object) {
  if (!object) return;
  // A polymorphic object may be deleted through a base whose address differs from the block's.
  void* block;
  if constexpr (std::is_polymorphic<T>::value) {
    block = dynamic_cast<void*>(object);
  } else {
    block = object;
  }
  object->~T();
  KQFreeBytes(block);
}

// The one owner of a block of the allocator while nothing else holds it: KQOwned<T[]> an array
// from KQAllocArray, KQOwned<T> an object from KQNew. The block goes back to the allocator when
// the owner goes out of scope, also when an exception leaves it; release() hands it on (to a
// record member, an out parameter, a caller that adopts it).
template <class T>
struct KQRelease {
  void operator()(T* object) const { KQDelete(object); }
};
template <class T>
struct KQRelease<T[]> {
  void operator()(T* block) const noexcept { KQFreeArray(block); }
};
template <class T>
using KQOwned = std::unique_ptr<T, KQRelease<T>>;

// A standard allocator over the library's allocator, so that the library's containers raise
// CMemoryException like every other allocation.
template <class T>
struct KQAllocator {
  using value_type = T;
  KQAllocator() = default;
  template <class U>
  KQAllocator(const KQAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned element type");
    return static_cast<T*>(KQAllocBytes(KQSaturatingBytes(n, sizeof(T))));
  }
  void deallocate(T* p, std::size_t) noexcept { KQFreeBytes(p); }
  template <class U>
  bool operator==(const KQAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const KQAllocator<U>&) const noexcept {
    return false;
  }
};
