/*
 * Replaces the global operator new and delete with malloc-based ones that count per thread. An
 * AllocCounter notes both counts when it is built and answers the growth since, so scopes can
 * nest. A block freed on another thread counts as a free there.
 */
#include "tests/support/alloc_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
thread_local uint64_t t_allocs = 0;
thread_local uint64_t t_frees = 0;

void* counted_alloc(std::size_t n, std::size_t align) {
  ++t_allocs;
  // malloc may answer null for zero bytes, which would look like a failure below.
  if (n == 0) n = 1;
  // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
  // std::free takes blocks from either call, so one release function serves every delete.
  void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                             : std::malloc(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void counted_free(void* p) {
  // Deleting null is legal and releases nothing, so it is not counted.
  if (!p) return;
  ++t_frees;
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n, 0); }
void* operator new[](std::size_t n) { return counted_alloc(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_alloc(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_alloc(n, std::size_t(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  // An exception must not leave a noexcept function; the failed attempt has still been counted.
  try { return counted_alloc(n, 0); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try { return counted_alloc(n, 0); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }

namespace testing_support {
AllocCounter::AllocCounter() : start_allocs_(t_allocs), start_frees_(t_frees) {}
AllocCounter::~AllocCounter() = default;
uint64_t AllocCounter::allocations() const { return t_allocs - start_allocs_; }
uint64_t AllocCounter::frees() const { return t_frees - start_frees_; }
}  // namespace testing_support
