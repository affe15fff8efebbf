/*
 * Replaces malloc, calloc and free for the whole program and, while armed, counts, fails or
 * records the calls whose return address lies inside the module. The figures live in one global
 * without locking, so they hold for one thread at a time. The module must be found before arming,
 * because an empty address range matches no caller.
 */
#include "tests/reliability/module_allocations.h"

#include <link.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/module_loader.h"

extern "C" {
// The C library's own entry points; calling malloc by name from the replacements would recurse.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void __libc_free(void *p);
}

namespace {

// Constant initial values and a fixed array make this usable before any constructor runs, and
// without allocating.
struct tracker {
  uintptr_t module_begin = 0;
  uintptr_t module_end = 0;
  bool armed = false;
  long fail_nth = 0;
  long calls = 0;
  void *live[256] = {};
  long live_count = 0;
};
tracker state;

bool counted(const void *caller) {
  const auto address = reinterpret_cast<uintptr_t>(caller);
  return state.armed && address >= state.module_begin && address < state.module_end;
}

// Returns false when this allocation is the one to fail.
bool admit() {
  // Counting starts at 1, so fail_nth 0 never matches. With 2, the first call passes, the second
  // fails and the third passes again.
  if (++state.calls != state.fail_nth) return true;
  errno = ENOMEM;
  return false;
}

void *remember(void *p) {
  if (p == nullptr) return p;
  // A full table aborts, since dropping a block would make the live count wrong.
  if (state.live_count == sizeof(state.live) / sizeof(state.live[0])) std::abort();
  state.live[state.live_count++] = p;
  return p;
}

void forget(void *p) {
  for (long i = 0; i < state.live_count; ++i) {
    if (state.live[i] == p) {
      // The last entry fills the gap; order carries no meaning here.
      state.live[i] = state.live[--state.live_count];
      return;
    }
  }
}

int find_segments(dl_phdr_info *info, size_t, void *) {
  const char *name = info->dlpi_name;
  // The leading slash makes the whole file name match, not just its ending.
  const char *suffix = "/BIG5+%UCS-2BE.so";
  const size_t n = std::strlen(name), k = std::strlen(suffix);
  if (n < k || std::strcmp(name + n - k, suffix) != 0) return 0;
  uintptr_t begin = UINTPTR_MAX, end = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    // Segment addresses are relative to the load address. The range runs from the lowest start to
    // the highest end.
    const uintptr_t b = info->dlpi_addr + ph.p_vaddr;
    if (b < begin) begin = b;
    if (b + ph.p_memsz > end) end = b + ph.p_memsz;
  }
  state.module_begin = begin;
  state.module_end = end;
  // A nonzero value stops the iteration.
  return 1;
}

}  // namespace

extern "C" void *malloc(size_t size) noexcept {
  // The return address must be taken here, since inside a helper it would point into this file.
  if (!counted(__builtin_return_address(0))) return __libc_malloc(size);
  return admit() ? remember(__libc_malloc(size)) : nullptr;
}

extern "C" void *calloc(size_t count, size_t size) noexcept {
  if (!counted(__builtin_return_address(0))) return __libc_calloc(count, size);
  return admit() ? remember(__libc_calloc(count, size)) : nullptr;
}

extern "C" void free(void *p) noexcept {
  // Frees are matched from every caller and also while disarmed, so a block released later still
  // leaves the live count.
  if (p != nullptr && state.live_count != 0) forget(p);
  __libc_free(p);
}

namespace module_allocations {

void find_module() {
  big5p_test::loaded_module();
  if (state.module_end == 0) dl_iterate_phdr(find_segments, nullptr);
  if (state.module_end == 0) throw std::runtime_error("the loaded module was not found");
}

void arm(long fail_nth) {
  state.calls = 0;
  state.fail_nth = fail_nth;
  state.armed = true;
}

void disarm() { state.armed = false; }
long calls() { return state.calls; }
long live() { return state.live_count; }

}  // namespace module_allocations
