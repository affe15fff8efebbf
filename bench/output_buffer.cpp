/*
 * Backs the output buffer with an anonymous private mapping that is replaced when it must grow, so
 * a pointer taken from data() before a growing reserve() is no longer valid.
 */
#include "bench/output_buffer.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

output_buffer::~output_buffer() {
  if (data_ != nullptr) munmap(data_, size_);
}

void output_buffer::reserve(size_t bytes) {
  if (bytes <= size_) return;
  if (data_ != nullptr) munmap(data_, size_);
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    std::fprintf(stderr, "big5p_bench: cannot map an output buffer of %zu bytes\n", bytes);
    std::abort();
  }
  data_ = static_cast<char *>(p);
  size_ = bytes;
}

// Built on the first call and unmapped at process exit.
output_buffer &shared_output() {
  static output_buffer buffer;
  return buffer;
}

}  // namespace bench
