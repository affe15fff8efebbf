// The memory a conversion writes its result into. A large result is written
// into pages the kernel has not mapped yet, and each 4 KiB page costs a fault
// on first touch (about 1.2 us on the virtual machines here, as long as
// converting some 3 KB): for tens of megabytes as long as the conversion
// itself. Populating the pages of the next stretch in one call
// (MADV_POPULATE_WRITE) ahead of the writer takes the faults out of the
// conversion's loop, and the pages the kernel has just zeroed are still in
// the cache when the conversion writes them.
//
// Transparent huge pages are not asked for: where the kernel's defrag
// setting is "madvise" (Debian's default), a fault in a region that asked for
// them compacts memory synchronously whenever no huge page is free, and a
// first call then stalls for as long as that takes (measured with
// bench/python_codec.py --first: docs/python.md).
//
// Memory that is mapped already (reused from an earlier call) is left alone:
// populating present pages costs a walk of their page tables (about 0.4 us a
// page here) for nothing. Whether the stretch is fresh is asked of its last
// page (mincore), once a stretch.
//
// Hints only: where the kernel has neither call, or refuses them, the pages
// fault in as the conversion writes them.
#ifndef PYTHON_SRC_OUTPUT_MEMORY_H
#define PYTHON_SRC_OUTPUT_MEMORY_H

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace big5plus_py {

// The stretch populated at a time: small enough to stay in the cache
// between the kernel's zeroing and the conversion's writes.
inline constexpr size_t POPULATE_STRETCH_BYTES = 256 * 1024;

// Populates the output's pages a stretch ahead of its writer.
class page_populator {
 public:
  // The output's room is [room, room + bytes) from now on (it is new, or it
  // moved); nothing of it is known to be populated.
  void reset(void *room, size_t bytes) {
    next_ = static_cast<unsigned char *>(room);
    end_ = next_ + bytes;
  }

  // The writer is about to write [at, at + bytes).
  void before_write(void *at, size_t bytes) {
    unsigned char *const want = static_cast<unsigned char *>(at) + bytes;
    while (next_ < want && next_ < end_) {
      unsigned char *const stretch_end =
          end_ - next_ > static_cast<ptrdiff_t>(POPULATE_STRETCH_BYTES)
              ? next_ + POPULATE_STRETCH_BYTES
              : end_;
      populate_if_fresh(next_, stretch_end);
      next_ = stretch_end;
    }
  }

 private:
  static void populate_if_fresh(unsigned char *from, unsigned char *to) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // The pages that [from, to) touches: all of them belong to the room's
    // mapping.
    const uintptr_t first = reinterpret_cast<uintptr_t>(from) & ~uintptr_t{PAGE - 1};
    const uintptr_t last = (reinterpret_cast<uintptr_t>(to) + PAGE - 1) & ~uintptr_t{PAGE - 1};
    if (last - first < MIN_POPULATED) return;
    unsigned char resident = 0;
    if (mincore(reinterpret_cast<void *>(last - PAGE), PAGE, &resident) != 0 || (resident & 1))
      return;
    madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
  }

  static constexpr uintptr_t PAGE = 4096;
  // Below this a few faults cost less than the two calls.
  static constexpr uintptr_t MIN_POPULATED = 16 * PAGE;

  unsigned char *next_ = nullptr;
  unsigned char *end_ = nullptr;
};

}  // namespace big5plus_py

#endif
