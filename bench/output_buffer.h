// The one output buffer every benchmark case converts into. The cases run
// one at a time, never two at once, so a single buffer with the room of the
// largest case serves them all: the memory the benchmark needs for outputs
// no longer grows with the number of cases, CPU levels or other builds.
// The memory is mapped untouched, so only the bytes that conversions
// actually write become resident (a case's room is a bound, such as twelve
// bytes per input byte for hexadecimal replacements, which real text never
// comes near).
#ifndef BENCH_OUTPUT_BUFFER_H
#define BENCH_OUTPUT_BUFFER_H

#include <cstddef>

namespace bench {

class output_buffer {
 public:
  output_buffer() = default;
  output_buffer(const output_buffer &) = delete;
  output_buffer &operator=(const output_buffer &) = delete;
  ~output_buffer();

  // Makes room for at least bytes; what the buffer held is lost when it
  // grows. Called while the cases are built, before any of them runs.
  void reserve(size_t bytes);
  // The start of the buffer, page-aligned (so also for 16-bit units).
  char *data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char *data_ = nullptr;
  size_t size_ = 0;
};

// The buffer the cases of this process share.
output_buffer &shared_output();

// A case's room in the shared buffer: grows the buffer to it and returns it.
inline size_t take_room(size_t bytes) {
  shared_output().reserve(bytes);
  return bytes;
}

}  // namespace bench

#endif
