/*
 * Maps a pair and a level chosen at run time onto loops whose codecs and kernel are fixed at
 * compile time. A switch picks the codec types and the kernel, and a table with one loop per entry
 * of CPU_LEVELS is then indexed by the level.
 */
#include "tests/module/run_sides.h"

#include <cstddef>
#include <iterator>
#include <utility>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "encodings/UTF-8_ops.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "modules/big5p_ucs2be_run.h"
#include "modules/big5p_utf8/run.h"
#include "modules/cpu_level.h"
#include "modules/ucs2be_big5p/run.h"
#include "modules/utf8_big5p/run.h"

namespace bound_loop {
namespace {

using module_cpu::cpu_level;

// A pair's run kernel at a fixed level; RunAt is the kernel's
// convert_run_at.
template <cpu_level Level, auto RunAt>
struct run_at {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    // The cursors and the remaining counts go through by reference, so what the kernel changes in
    // them reaches the caller.
    return RunAt(Level, st, in, in_left, out, out_left);
  }
};

template <typename From, typename To, auto RunAt, size_t... I>
loop_sides sides_at(int level, std::index_sequence<I...>) {
  const loop_side plain = pair_side<generic_iconv_pair<From, To>>();
  // Level is a template argument of run_at, so the pack expansion instantiates one loop for each
  // index I.
  const loop_side at[] = {
      pair_side<generic_iconv_pair<From, To, run_at<module_cpu::CPU_LEVELS[I], RunAt>>>()...};
  // The level is used as a position: level 1 takes CPU_LEVELS[1], so the order there must follow
  // the enumerators' values. A negative level or one past the end gives the plain loop on both
  // sides.
  return level >= 0 && static_cast<size_t>(level) < sizeof...(I) ? loop_sides{at[level], plain}
                                                                 : loop_sides{plain, plain};
}

template <typename From, typename To, auto RunAt>
loop_sides sides_at(int level) {
  return sides_at<From, To, RunAt>(level,
                                   std::make_index_sequence<std::size(module_cpu::CPU_LEVELS)>());
}

}  // namespace

loop_sides run_sides(kernel_pair pair, int level) {
  switch (pair) {
    case kernel_pair::big5p_to_ucs2be:
      return sides_at<big5p_codec::ops, ucs2_codec::ops, big5p_ucs2be::convert_run_at>(level);
    case kernel_pair::ucs2be_to_big5p:
      return sides_at<ucs2_codec::ops, big5p_codec::ops, ucs2be_big5p::convert_run_at>(level);
    case kernel_pair::big5p_to_utf8:
      return sides_at<big5p_codec::ops, utf8_codec::ops, big5p_utf8::convert_run_at>(level);
    // Leaves the switch for the return below, which also ends the function for a value outside the
    // enumerators.
    case kernel_pair::utf8_to_big5p:
      break;
  }
  return sides_at<utf8_codec::ops, big5p_codec::ops, utf8_big5p::convert_run_at>(level);
}

}  // namespace bound_loop
