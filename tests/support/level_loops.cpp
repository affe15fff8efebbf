/*
 * Turns the compile-time list of pairs into one run-time table of function pointers, a row per
 * pair with its plain loop and one loop per CPU level. The first call to every_pair or find_pair
 * builds the table. Both then read the same rows.
 */
#include "tests/support/level_loops.h"

#include <utility>
#include <vector>

#include "big5p_pairs.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "modules/cpu_level.h"

namespace level_loops {
namespace {

using module_cpu::cpu_level;

// A pair's run kernel at a fixed level.
template <cpu_level Level, typename Kernel>
struct run_at {
  // Level is part of the type, so each level gets its own instantiation of the loop.
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return Kernel::convert_run_at(Level, st, in, in_left, out, out_left);
  }
};

// The loops of a pair of the list; a pair without a run kernel has its
// plain loop at every level.
template <typename P, size_t... I>
pair_loops loops_of(std::index_sequence<I...>) {
  using from = typename P::from_codec;
  using to = typename P::to_codec;
  // The branch not taken is not instantiated, so a pair without a kernel needs no usable
  // P::run_kernel.
  if constexpr (P::has_run) {
    return {P::from_name,
            P::to_name,
            true,
            P::max_output,
            pair_loop::pair_side<typename P::plain_pair>(),
            {pair_loop::pair_side<generic_iconv_pair<
                from, to, run_at<module_cpu::CPU_LEVELS[I], typename P::run_kernel>>>()...}};
  } else {
    const pair_loop::loop_side plain = pair_loop::pair_side<typename P::plain_pair>();
    return {P::from_name, P::to_name, false, P::max_output, plain, {((void)I, plain)...}};
  }
}

const std::vector<pair_loops> &pairs() {
  // Not changed once built, so the spans and pointers handed out stay valid while the program
  // runs.
  static const std::vector<pair_loops> all = [] {
    std::vector<pair_loops> v;
    pair_list::all::for_each(
        [&v]<typename P>(P) { v.push_back(loops_of<P>(std::make_index_sequence<LEVELS>())); });
    return v;
  }();
  return all;
}

}  // namespace

std::span<const pair_loops> every_pair() { return pairs(); }

const pair_loops *find_pair(const std::string &from, const std::string &to) {
  for (const pair_loops &p : pairs())
    if (p.from == from && p.to == to) return &p;
  return nullptr;
}

}  // namespace level_loops
