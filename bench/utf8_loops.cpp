/*
 * Lets a caller choose at run time among conversion loops whose kernels are bound at compile time.
 * Opening maps direction and level to one template instantiation, allocated with its handle
 * inside; running uses only the state pointer in the base, and closing deletes the object through
 * the base.
 */
#include "bench/utf8_loops.h"

#include <new>

#include "generic_iconv/generic_iconv.h"
#include "modules/cpu_level.h"
#include "modules/utf8_run_pairs.h"

namespace bench {

struct utf8_loop {
  // Virtual because close_utf8_loop deletes a loop_of through this base.
  virtual ~utf8_loop() = default;
  generic_iconv_state *st = nullptr;
};

namespace {

using module_cpu::cpu_level;
using namespace utf8_run_pairs;

template <typename Pair>
struct loop_of : utf8_loop {
  typename Pair::local_handle handle;
  // The handle member is already constructed when this body runs, so its address can be passed on.
  loop_of() { st = Pair::open_local(&handle); }
};

template <template <typename> class Pair, template <cpu_level> class At, typename Plain>
utf8_loop *open_at(int level) {
  switch (level) {
    case static_cast<int>(cpu_level::scalar):
      return new (std::nothrow) loop_of<Pair<At<cpu_level::scalar>>>;
    case static_cast<int>(cpu_level::sse2):
      return new (std::nothrow) loop_of<Pair<At<cpu_level::sse2>>>;
    case static_cast<int>(cpu_level::avx2):
      return new (std::nothrow) loop_of<Pair<At<cpu_level::avx2>>>;
    case static_cast<int>(cpu_level::avx512):
      return new (std::nothrow) loop_of<Pair<At<cpu_level::avx512>>>;
    case static_cast<int>(cpu_level::avx512vbmi2):
      return new (std::nothrow) loop_of<Pair<At<cpu_level::avx512vbmi2>>>;
    // PLAIN_LOOP (-1) lands here, as does any level without a case above.
    default:
      return new (std::nothrow) loop_of<Pair<Plain>>;
  }
}

}  // namespace

utf8_loop *open_utf8_loop(utf8_direction direction, int level) {
  if (direction == utf8_direction::big5p_to_utf8)
    return open_at<big5p_to_utf8_pair, big5p_to_utf8_at, big5p_to_utf8_plain>(level);
  return open_at<utf8_to_big5p_pair, utf8_to_big5p_at, utf8_to_big5p_plain>(level);
}

long run_utf8_loop(utf8_loop *loop, const char *input, size_t input_len, char *output,
                   size_t room) {
  char *in = const_cast<char *>(input);
  size_t in_left = input_len;
  char *out = output;
  size_t out_left = room;
  if (_generic_iconv(loop->st, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) ||
      in_left != 0)
    return -1;
  // With room 64 and 60 bytes left over, the result is 4.
  return static_cast<long>(room - out_left);
}

void close_utf8_loop(utf8_loop *loop) { delete loop; }

}  // namespace bench
