// Large outputs are written into memory the kernel has not mapped yet: each
// 4 KiB page costs a fault on first touch, which for tens of megabytes takes
// as long as the conversion itself. Where transparent huge pages are left to
// the program's choice, asking for them on the output's memory makes that
// one fault per 2 MiB. A hint only: nothing changes when it is refused.
#ifndef PYTHON_SRC_HUGE_PAGES_H
#define PYTHON_SRC_HUGE_PAGES_H

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace big5plus_py {

// The size of a huge page.
inline constexpr size_t HUGE_PAGE_BYTES = size_t{2} << 20;

// Asks for huge pages on the whole 2 MiB pages inside [p, p + bytes), for
// outputs of two huge pages and more (smaller ones gain too little).
inline void ask_for_huge_pages(void *p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < 2 * HUGE_PAGE_BYTES) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t first = (start + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
  const uintptr_t last = (start + bytes) & ~(HUGE_PAGE_BYTES - 1);
  if (last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace big5plus_py

#endif
