/*
 * Times conversion loops whose pair and CPU level are template arguments, behind one opaque type.
 * Opening turns the run-time direction and level into one template instantiation and allocates it
 * with its handle inside. Running goes through the state pointer kept in the base, so a loop must
 * be opened successfully before it is run, and closed once afterwards.
 */
#include "bench/utf8_loops.h"

#include <cstddef>
#include <iterator>
#include <new>
#include <utility>

#include "generic_iconv/generic_iconv.h"
#include "modules/cpu_level.h"
#include "modules/utf8_run_pairs.h"

namespace bench {

struct utf8_loop {
  // Closing deletes through this base, so the destructor must be virtual to destroy the derived
  // object with its pair-specific handle.
  virtual ~utf8_loop() = default;
  generic_iconv_state *st = nullptr;
};

namespace {

using module_cpu::cpu_level;
using namespace utf8_run_pairs;

template <typename Pair>
struct loop_of : utf8_loop {
  typename Pair::local_handle handle;
  loop_of() { st = Pair::open_local(&handle); }
};

template <typename Pair>
utf8_loop *open_loop() {
  return new (std::nothrow) loop_of<Pair>;
}

// The loop at each level of module_cpu::CPU_LEVELS; the plain loop for any
// other number.
template <template <typename> class Pair, template <cpu_level> class At, typename Plain,
          size_t... I>
utf8_loop *open_at(int level, std::index_sequence<I...>) {
  using opener = utf8_loop *(*)();
  // Indexed by position in CPU_LEVELS, so a level's integer value must equal its place there.
  constexpr opener at[] = {&open_loop<Pair<At<module_cpu::CPU_LEVELS[I]>>>...};
  // PLAIN_LOOP, -1, fails the first test and opens the plain loop.
  return level >= 0 && static_cast<size_t>(level) < sizeof...(I) ? at[level]()
                                                                 : open_loop<Pair<Plain>>();
}

template <template <typename> class Pair, template <cpu_level> class At, typename Plain>
utf8_loop *open_at(int level) {
  return open_at<Pair, At, Plain>(level,
                                  std::make_index_sequence<std::size(module_cpu::CPU_LEVELS)>());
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
  // With room 100 and 40 bytes left, this returns 60.
  return static_cast<long>(room - out_left);
}

void close_utf8_loop(utf8_loop *loop) { delete loop; }

}  // namespace bench
