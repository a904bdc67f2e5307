/// @file
/// The library's one allocator. Every block that changes owner between a caller and the library
/// (adopted pixel or wave memory, detached memory-file contents) comes from here and goes back
/// here. Failure raises CMemoryException; releasing null does nothing.
///
/// The allocator sits on the C library's `malloc` and `free` and may be called from any thread.
/// A block handed to the library must come from KQAllocBytes or KQAllocArray (not `new`, not
/// `malloc` directly), and a block the library hands out goes back through KQFreeBytes or
/// KQFreeArray. Blocks are aligned for any standard type (`alignof(std::max_align_t)`, 16 bytes
/// on x86-64), not more.
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

/// An uninitialised block of `bytes` bytes.
///
/// Blocks are limited to 32-bit sizes, as on the 32-bit original: a request above 0xFFFFFFFF
/// bytes fails. Callers that compute a size in 32 bits saturate to 0xFFFFFFFF instead of
/// wrapping, so an oversized request fails rather than returning a short block.
/// @param bytes size in bytes, 0 to 0xFFFFFFFF; 0 still gives a block of its own (distinct from
///        every other live block), which must be released like any other.
/// @return the block, never null. @throws CMemoryException when the request is above
///         0xFFFFFFFF bytes or the host has no memory for it. The last error is not set.
KQ_API void* KQAllocBytes(uint64_t bytes);
/// Returns a block of KQAllocBytes (or KQAllocArray) to the allocator; null does nothing.
/// Releasing any other pointer, or a block twice, is undefined.
KQ_API void KQFreeBytes(void* block);

/// count * size without overflow: saturates at UINT64_MAX, which KQAllocBytes refuses.
inline uint64_t KQSaturatingBytes(uint64_t count, uint64_t size) {
  return size != 0 && count > UINT64_MAX / size ? UINT64_MAX : count * size;
}

/// An uninitialised array of `count` elements of a trivial type (pixels, samples, bytes), from
/// KQAllocBytes; release it with KQFreeArray. The compiler refuses non-trivial and over-aligned
/// element types.
/// @throws CMemoryException when count x sizeof(T) is above 0xFFFFFFFF bytes (also when the
///         product overflows) or memory runs out.
template <class T>
T* KQAllocArray(uint64_t count) {
  static_assert(std::is_trivial<T>::value, "KQAllocArray holds trivial elements only");
  static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned element type");
  return static_cast<T*>(KQAllocBytes(KQSaturatingBytes(count, sizeof(T))));
}

/// Releases an array of KQAllocArray; null does nothing.
template <class T>
void KQFreeArray(T* block) {
  KQFreeBytes(block);
}

/// One object constructed in a block of the allocator with `args`; release it with KQDelete.
/// @throws CMemoryException when memory runs out; an exception of T's constructor passes on to
///         the caller after the block is released.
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

/// Destroys an object of KQNew and releases its block; null does nothing. A polymorphic object
/// may be deleted through a pointer to a base class (which then needs a virtual destructor).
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

/// Deleter of KQOwned for one object: KQDelete.
template <class T>
struct KQRelease {
  /// Destroys and releases an object of KQNew.
  void operator()(T* object) const { KQDelete(object); }
};
/// Deleter of KQOwned for an array: KQFreeArray (elements are trivial, nothing is destroyed).
template <class T>
struct KQRelease<T[]> {
  /// Releases an array of KQAllocArray.
  void operator()(T* block) const noexcept { KQFreeArray(block); }
};
/// The one owner of a block of the allocator while nothing else holds it: KQOwned<T[]> an array
/// from KQAllocArray, KQOwned<T> an object from KQNew. The block goes back to the allocator when
/// the owner goes out of scope, also when an exception leaves it; release() hands it on (to a
/// record member, an out parameter, a caller that adopts it).
template <class T>
using KQOwned = std::unique_ptr<T, KQRelease<T>>;

/// A standard allocator over the library's allocator, so that the library's containers raise
/// CMemoryException like every other allocation. Stateless: all instances are equal.
template <class T>
struct KQAllocator {
  using value_type = T;  ///< The element type.
  KQAllocator() = default;  ///< A stateless allocator.
  /// Rebinding from an allocator of another element type; implicit.
  template <class U>
  KQAllocator(const KQAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit
  /// Room for `n` elements, uninitialised. @throws CMemoryException above 0xFFFFFFFF bytes or
  ///         when memory runs out (never `std::bad_alloc`).
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned element type");
    return static_cast<T*>(KQAllocBytes(KQSaturatingBytes(n, sizeof(T))));
  }
  /// Releases room from allocate; the count is not needed.
  void deallocate(T* p, std::size_t) noexcept { KQFreeBytes(p); }
  /// Always true: memory from one instance may be released through any other.
  template <class U>
  bool operator==(const KQAllocator<U>&) const noexcept {
    return true;
  }
  /// Always false.
  template <class U>
  bool operator!=(const KQAllocator<U>&) const noexcept {
    return false;
  }
};
