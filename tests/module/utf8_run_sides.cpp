/*
 * Instantiates the loops of both UTF-8 directions for each CPU level at compile time, then picks
 * one by the run-time level and returns it beside the plain loop.
 */
#include "tests/module/utf8_run_sides.h"

#include <cstddef>
#include <iterator>
#include <utility>

#include "modules/utf8_run_pairs.h"

namespace bound_loop {
namespace {

using module_cpu::cpu_level;
using namespace utf8_run_pairs;

// The loop at each level of module_cpu::CPU_LEVELS, and the plain loop.
template <template <cpu_level> class At, template <typename> class Pair, typename Plain,
          size_t... I>
loop_sides sides_at(cpu_level level, std::index_sequence<I...>) {
  const loop_side plain = pair_side<Pair<Plain>>();
  // Entries follow the order of CPU_LEVELS, which must match the numeric values of cpu_level,
  // since at[i] is picked by the level's value.
  const loop_side at[] = {pair_side<Pair<At<module_cpu::CPU_LEVELS[I]>>>()...};
  const auto i = static_cast<size_t>(level);
  // A level past the end of the table gets the plain loop on both sides, not a read out of bounds.
  return i < sizeof...(I) ? loop_sides{at[i], plain} : loop_sides{plain, plain};
}

template <template <cpu_level> class At, template <typename> class Pair, typename Plain>
loop_sides sides_at(cpu_level level) {
  return sides_at<At, Pair, Plain>(level,
                                   std::make_index_sequence<std::size(module_cpu::CPU_LEVELS)>());
}

}  // namespace

loop_sides big5p_to_utf8_sides(int level) {
  return sides_at<big5p_to_utf8_at, big5p_to_utf8_pair, big5p_to_utf8_plain>(
      static_cast<cpu_level>(level));
}

loop_sides utf8_to_big5p_sides(int level) {
  return sides_at<utf8_to_big5p_at, utf8_to_big5p_pair, utf8_to_big5p_plain>(
      static_cast<cpu_level>(level));
}

}  // namespace bound_loop
