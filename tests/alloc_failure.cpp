// Replacement allocators that count allocations per thread and fail the armed one (see
// alloc_failure.h). The C allocator functions forward to the sanitizer runtime's allocator where
// one is linked (its interceptors), otherwise to the C library's own entry points. This file is
// built without sanitizer instrumentation: the runtime calls malloc before its shadow memory
// exists.
#include "alloc_failure.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>

extern "C" {
// The sanitizer runtimes (address, thread) export their allocator under these names.
void* __interceptor_malloc(size_t) __attribute__((weak));
void* __interceptor_calloc(size_t, size_t) __attribute__((weak));
void* __interceptor_realloc(void*, size_t) __attribute__((weak));
void __interceptor_free(void*) __attribute__((weak));
void* __interceptor_memalign(size_t, size_t) __attribute__((weak));
void* __interceptor_aligned_alloc(size_t, size_t) __attribute__((weak));
int __interceptor_posix_memalign(void**, size_t, size_t) __attribute__((weak));
// The C library's allocator under its own names.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

// Asked on every call: malloc runs before this file's static initialisers.
bool Sanitizer() { return &__interceptor_malloc != nullptr; }

void* RealMalloc(size_t size) { return Sanitizer() ? __interceptor_malloc(size) : __libc_malloc(size); }
void* RealCalloc(size_t count, size_t size) {
  return Sanitizer() ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}
void* RealRealloc(void* p, size_t size) {
  return Sanitizer() ? __interceptor_realloc(p, size) : __libc_realloc(p, size);
}
void RealFree(void* p) { Sanitizer() ? __interceptor_free(p) : __libc_free(p); }
void* RealMemalign(size_t alignment, size_t size) {
  return Sanitizer() ? __interceptor_memalign(alignment, size) : __libc_memalign(alignment, size);
}
void* RealAlignedAlloc(size_t alignment, size_t size) {
  return Sanitizer() ? __interceptor_aligned_alloc(alignment, size) : __libc_memalign(alignment, size);
}
int RealPosixMemalign(void** out, size_t alignment, size_t size) {
  if (Sanitizer()) return __interceptor_posix_memalign(out, alignment, size);
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

// Per-thread state; plain values only, so that reaching them never allocates.
thread_local uint64_t t_count = 0;
thread_local uint64_t t_armedAt = 0;  // 0: nothing armed
thread_local bool t_reached = false;
thread_local int t_paused = 0;

// Counts one allocation of this thread; true when it is the armed one.
bool FailThisOne() {
  if (t_paused) return false;
  ++t_count;
  if (t_armedAt != 0 && t_count == t_armedAt) {
    t_reached = true;
    return true;
  }
  return false;
}

void* NewBlock(size_t size) {
  if (FailThisOne()) throw std::bad_alloc();
  for (;;) {
    if (void* p = RealMalloc(size ? size : 1)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* NewAlignedBlock(size_t size, std::align_val_t align) {
  if (FailThisOne()) throw std::bad_alloc();
  size_t alignment = static_cast<size_t>(align);
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  for (;;) {
    void* p = nullptr;
    if (RealPosixMemalign(&p, alignment, size ? size : 1) == 0) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void FreeBlock(void* p) {
  if (p) RealFree(p);
}

}  // namespace

namespace alloc_failure {

void Arm(uint64_t n) {
  t_count = 0;
  t_armedAt = n;
  t_reached = false;
}
void Disarm() { t_armedAt = 0; }
bool Reached() { return t_reached; }
uint64_t Count() { return t_count; }
void ResetCount() { t_count = 0; }

Paused::Paused() { ++t_paused; }
Paused::~Paused() { --t_paused; }

}  // namespace alloc_failure

// The replacements must be dynamic symbols of the program (which is built with hidden
// visibility by default) so that the library and the C library reach them.
#define REPLACEMENT __attribute__((visibility("default")))

// The C allocator.
extern "C" {

REPLACEMENT void* malloc(size_t size) noexcept {
  if (FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  return RealMalloc(size);
}

REPLACEMENT void* calloc(size_t count, size_t size) noexcept {
  if (FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  return RealCalloc(count, size);
}

REPLACEMENT void* realloc(void* p, size_t size) noexcept {
  // realloc(p, 0) releases p: not an allocation.
  if ((size != 0 || !p) && FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  return RealRealloc(p, size);
}

REPLACEMENT void free(void* p) noexcept { FreeBlock(p); }

REPLACEMENT void* aligned_alloc(size_t alignment, size_t size) noexcept {
  if (FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  return RealAlignedAlloc(alignment, size);
}

REPLACEMENT void* memalign(size_t alignment, size_t size) noexcept {
  if (FailThisOne()) {
    errno = ENOMEM;
    return nullptr;
  }
  return RealMemalign(alignment, size);
}

REPLACEMENT int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  if (FailThisOne()) return ENOMEM;
  return RealPosixMemalign(out, alignment, size);
}

}  // extern "C"

// Every form of global operator new and delete.
void* operator new(size_t size) { return NewBlock(size); }
void* operator new[](size_t size) { return NewBlock(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return NewBlock(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return NewBlock(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new(size_t size, std::align_val_t align) { return NewAlignedBlock(size, align); }
void* operator new[](size_t size, std::align_val_t align) { return NewAlignedBlock(size, align); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return NewAlignedBlock(size, align);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return NewAlignedBlock(size, align);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { FreeBlock(p); }
void operator delete[](void* p) noexcept { FreeBlock(p); }
void operator delete(void* p, size_t) noexcept { FreeBlock(p); }
void operator delete[](void* p, size_t) noexcept { FreeBlock(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { FreeBlock(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { FreeBlock(p); }
void operator delete(void* p, std::align_val_t) noexcept { FreeBlock(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeBlock(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { FreeBlock(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { FreeBlock(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeBlock(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeBlock(p); }

// Leaks of failure paths of code beneath the library, not of the code under test:
// - the C library's loader keeps a block of a dlopen whose later allocation failed (a
//   conversion module loaded during a sweep);
// - libswresample 5.1, growing one of its buffers inside swr_convert, stores the new block's
//   pointer over the old one before checking it: when the new block fails, the old one is lost.
//   (Blocks swr_convert made are the context's, which swr_free releases; a context left unfreed
//   still shows as the leak of swr_alloc_set_opts2's block.)
extern "C" REPLACEMENT const char* __lsan_default_suppressions() {
  return "leak:_dl_map_object_deps\nleak:swr_convert\n";
}
