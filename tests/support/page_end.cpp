/*
 * Maps whole pages plus one, revokes access to the final one, and hands out pointers counted back
 * from that boundary.
 */
#include "tests/support/page_end.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace page_end {

buffer::buffer(size_t capacity) : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
  // mprotect works on whole pages, so round up: with 4096-byte pages, 5000 becomes 8192.
  usable_ = (capacity + page_ - 1) / page_ * page_;
  if (usable_ == 0) usable_ = page_;
  void *p =
      mmap(nullptr, usable_ + page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED || mprotect(static_cast<char *>(p) + usable_, page_, PROT_NONE) != 0) {
    std::perror("page_end::buffer");
    std::abort();
  }
  base_ = static_cast<char *>(p);
}

buffer::~buffer() { munmap(base_, usable_ + page_); }

char *buffer::last(size_t n) const {
  assert(n <= usable_);
  // last(0) points at the protected page itself.
  return base_ + usable_ - n;
}

}  // namespace page_end
