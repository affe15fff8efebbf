/*
 * Replaces malloc, calloc and free for the whole program and, while armed, counts the allocations
 * whose return address lies in a chosen code range. A test picks the range, arms with the number
 * of the call to fail, runs the code under test, disarms and reads the figures. Under a sanitizer
 * the replacements are compiled out and available() returns false, while the other functions still
 * link.
 */
#include "tests/support/failing_allocator.h"

#include <link.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
#define BIG5P_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BIG5P_SANITIZER_ALLOCATOR 1
#endif

extern "C" {
// Bounds of the executable's code, from the linker.
extern char __executable_start[];
extern char etext[];
}

namespace {

using failing_allocator::code_range;

// A fixed array, so that tracking a block needs no allocation of its own. The live blocks fill the
// first live_count slots without gaps.
struct tracker {
  code_range counted_code;
  bool armed = false;
  long fail_nth = 0;
  long calls = 0;
  void *live[256] = {};
  long live_count = 0;
};
tracker state;

struct object_search {
  const char *path_suffix;
  code_range found;
};

// Callback of dl_iterate_phdr: 0 moves on to the next object, 1 stops at the first match. The
// range runs from the lowest to the highest loaded address, gaps and data included: segments at 0
// (size 1000) and 2000 (size 500), loaded at 10000, give [10000, 12500) in hex.
int find_segments(dl_phdr_info *info, size_t, void *data) {
  auto *search = static_cast<object_search *>(data);
  const char *name = info->dlpi_name;
  const size_t n = std::strlen(name), k = std::strlen(search->path_suffix);
  if (n < k || std::strcmp(name + n - k, search->path_suffix) != 0) return 0;
  uintptr_t begin = UINTPTR_MAX, end = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t b = info->dlpi_addr + ph.p_vaddr;
    if (b < begin) begin = b;
    if (b + ph.p_memsz > end) end = b + ph.p_memsz;
  }
  if (end != 0) search->found = code_range{begin, end};
  return 1;
}

}  // namespace

#ifdef BIG5P_SANITIZER_ALLOCATOR

namespace failing_allocator {
bool available() { return false; }
}  // namespace failing_allocator

#else

extern "C" {
// The C library's allocator under names not replaced here; calling malloc from the replacement
// would recurse without end.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void __libc_free(void *p);
}

namespace {

bool counted(const void *caller) {
  const auto address = reinterpret_cast<uintptr_t>(caller);
  return state.armed && address >= state.counted_code.begin && address < state.counted_code.end;
}

// Returns false when this allocation is the one to fail.
bool admit() {
  // The count starts at 1, so a fail_nth of 0 never matches. With 2, the second call fails and the
  // third succeeds again.
  if (++state.calls != state.fail_nth) return true;
  errno = ENOMEM;
  return false;
}

// Aborts rather than lose track of a block, which would hide a leak.
void *remember(void *p) {
  if (p == nullptr) return p;
  if (state.live_count == sizeof(state.live) / sizeof(state.live[0])) std::abort();
  state.live[state.live_count++] = p;
  return p;
}

void forget(void *p) {
  for (long i = 0; i < state.live_count; ++i) {
    if (state.live[i] == p) {
      // The last entry fills the hole, which keeps the table packed; order has no meaning.
      state.live[i] = state.live[--state.live_count];
      return;
    }
  }
}

}  // namespace

extern "C" void *malloc(size_t size) noexcept {
  // The return address has to be taken here: inside counted it would point into this function, not
  // at the caller.
  if (!counted(__builtin_return_address(0))) return __libc_malloc(size);
  return admit() ? remember(__libc_malloc(size)) : nullptr;
}

extern "C" void *calloc(size_t count, size_t size) noexcept {
  if (!counted(__builtin_return_address(0))) return __libc_calloc(count, size);
  return admit() ? remember(__libc_calloc(count, size)) : nullptr;
}

extern "C" void free(void *p) noexcept {
  // Neither the caller nor armed is checked, so a tracked block freed by other code or after
  // disarm still leaves the table.
  if (p != nullptr && state.live_count != 0) forget(p);
  __libc_free(p);
}

namespace failing_allocator {
bool available() { return true; }
}  // namespace failing_allocator

#endif

namespace failing_allocator {

code_range executable_code() {
  return code_range{reinterpret_cast<uintptr_t>(__executable_start),
                    reinterpret_cast<uintptr_t>(etext)};
}

code_range loaded_object(const char *path_suffix) {
  object_search search{path_suffix, code_range{}};
  dl_iterate_phdr(find_segments, &search);
  return search.found;
}

void count_calls_from(code_range range) { state.counted_code = range; }

void arm(long fail_nth) {
  state.calls = 0;
  state.fail_nth = fail_nth;
  state.armed = true;
}

void disarm() { state.armed = false; }
long calls() { return state.calls; }
long live() { return state.live_count; }

}  // namespace failing_allocator
