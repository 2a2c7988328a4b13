/*
 * Counts the heap allocations a thread makes while its counter is armed, by replacing the global
 * operators new and delete and, outside the sanitizers, the malloc family. The replaced allocation
 * functions call note() before they allocate; freeing is not counted. The flag and the count are
 * thread-local, so a reader sees just its own thread's allocations.
 */
#include "tests/support/alloc_counter.h"

#include <cstdlib>
#include <new>

#include "tests/support/sanitizer.h"

// The sanitizers own malloc: under them the counter allocates through it.
#if !defined(VELMOR_UNDER_ASAN) && !defined(VELMOR_UNDER_TSAN)
extern "C" {
// These are glibc's own entry points. The replacements call them because malloc calling itself
// would recurse, and an operator new that went through the replaced malloc would count twice.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}
#define RAW_MALLOC(n) __libc_malloc(n)
#define RAW_MEMALIGN(a, n) __libc_memalign(a, n)
#else
#define RAW_MALLOC(n) std::malloc(n)
// Rounds the size up to a multiple of the alignment, as aligned_alloc may demand: with a = 64 and
// n = 100 it asks for 128.
#define RAW_MEMALIGN(a, n) std::aligned_alloc(a, ((n) + (a) - 1) / (a) * (a))
#endif

namespace {
thread_local bool g_armed = false;
thread_local size_t g_count = 0;

inline void note() {
  if (g_armed) ++g_count;
}

void* allocate(size_t n) {
  note();
  // malloc(0) may return null, which would be mistaken for a failure; asking for one byte avoids
  // that.
  void* p = RAW_MALLOC(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* allocateAligned(size_t n, std::align_val_t al) {
  note();
  size_t a = static_cast<size_t>(al);
  void* p = RAW_MEMALIGN(a, n);
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

namespace testsupport {
void armAllocationCounter(bool on) { g_armed = on; }
size_t allocationCount() { return g_count; }
void resetAllocationCount() { g_count = 0; }
}  // namespace testsupport

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
// Returns null on failure instead of throwing.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  note();
  return RAW_MALLOC(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  note();
  return RAW_MALLOC(n ? n : 1);
}
void* operator new(size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

// malloc itself is counted too (the engine's aligned allocator and C code use it),
// except under AddressSanitizer and ThreadSanitizer, which own malloc.
#if !defined(VELMOR_UNDER_ASAN) && !defined(VELMOR_UNDER_TSAN)
extern "C" {
void* malloc(size_t n) {
  note();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  note();
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  note();
  return __libc_realloc(p, n);
}
void* aligned_alloc(size_t a, size_t n) {
  note();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
  note();
  void* p = __libc_memalign(a, n);
  // posix_memalign hands back the error code itself, and *out stays unchanged on failure.
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}
#endif
