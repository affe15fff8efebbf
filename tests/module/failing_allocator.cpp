/*
 * Puts malloc, calloc and free in front of the C library's own and keeps one shared record for the
 * test executable. While armed, a request whose return address lies in the executable's code goes
 * through admit, which may refuse it, and then remember, which lists the pointer until free takes
 * it off. Under a sanitizer nothing is replaced and stubs answer instead.
 */
#include "tests/module/failing_allocator.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
#define BIG5P_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BIG5P_SANITIZER_ALLOCATOR 1
#endif

#ifdef BIG5P_SANITIZER_ALLOCATOR

namespace failing_allocator {
bool available() { return false; }
void arm(int) {}
void disarm() {}
int calls() { return 0; }
int live() { return 0; }
}  // namespace failing_allocator

#else

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void __libc_free(void *p);
// Bounds of the executable's code, from the linker.
extern char __executable_start[];
extern char etext[];
}

namespace {

struct tracker {
  bool armed = false;
  int fail_nth = 0;
  int calls = 0;
  void *live[64] = {};
  int live_count = 0;
};
tracker counts;

// The return address is passed in because, read here, it would point into malloc or calloc rather
// than at their caller.
bool counted(const void *caller) {
  return counts.armed && caller >= __executable_start && caller < etext;
}

// Returns false when this allocation is the one to fail.
bool admit() {
  // The count rises before the comparison, so 0 never matches. With fail_nth 2, the first call
  // passes, the second fails and the third passes again.
  if (++counts.calls != counts.fail_nth) return true;
  errno = ENOMEM;
  return false;
}

void *remember(void *p) {
  if (p != nullptr && counts.live_count < 64) counts.live[counts.live_count++] = p;
  return p;
}

void forget(void *p) {
  for (int i = 0; i < counts.live_count; ++i) {
    if (counts.live[i] == p) {
      // The last entry fills the gap, as order does not matter.
      counts.live[i] = counts.live[--counts.live_count];
      return;
    }
  }
}

}  // namespace

extern "C" void *malloc(size_t size) noexcept {
  if (!counted(__builtin_return_address(0))) return __libc_malloc(size);
  return admit() ? remember(__libc_malloc(size)) : nullptr;
}

extern "C" void *calloc(size_t count, size_t size) noexcept {
  if (!counted(__builtin_return_address(0))) return __libc_calloc(count, size);
  return admit() ? remember(__libc_calloc(count, size)) : nullptr;
}

extern "C" void free(void *p) noexcept {
  // Not tied to armed: a block allocated while armed and freed after disarm still leaves the list.
  if (p != nullptr) forget(p);
  __libc_free(p);
}

namespace failing_allocator {

bool available() { return true; }

void arm(int fail_nth) {
  counts = tracker{};
  counts.fail_nth = fail_nth;
  counts.armed = true;
}

void disarm() { counts.armed = false; }
int calls() { return counts.calls; }
int live() { return counts.live_count; }

}  // namespace failing_allocator

#endif
