/*
 * Turns a CPU level known only at run time into two loop sides, the kernel's loop first and the
 * plain loop second, by choosing among template instantiations made for each level the switch
 * names.
 */
#include "tests/module/utf8_run_sides.h"

#include "modules/utf8_run_pairs.h"

namespace bound_loop {
namespace {

using module_cpu::cpu_level;
using namespace utf8_run_pairs;

template <template <cpu_level> class At, template <typename> class Pair, typename Plain>
loop_sides sides_at(cpu_level level) {
  const loop_side plain = pair_side<Pair<Plain>>();
  switch (level) {
    case cpu_level::scalar:
      return {pair_side<Pair<At<cpu_level::scalar>>>(), plain};
    case cpu_level::sse2:
      return {pair_side<Pair<At<cpu_level::sse2>>>(), plain};
    case cpu_level::avx2:
      return {pair_side<Pair<At<cpu_level::avx2>>>(), plain};
    case cpu_level::avx512:
      return {pair_side<Pair<At<cpu_level::avx512>>>(), plain};
    case cpu_level::avx512vbmi2:
      return {pair_side<Pair<At<cpu_level::avx512vbmi2>>>(), plain};
  }
  // The cast from int lets through numbers that name no level; for those the plain loop is paired
  // with itself, so the comparison still has two sides.
  return {plain, plain};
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
