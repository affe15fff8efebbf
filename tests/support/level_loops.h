// Every module pair's conversion loop in one program: the plain loop (no
// run kernel) and the loop with the pair's run kernel at each CPU level of
// module_cpu::CPU_LEVELS, each behind handles of its own
// (tests/support/pair_loop.h), from the build's list of pairs (the generated
// big5p_pairs.h). The level tests and the fuzz target that hold the kernels
// to the plain loop take their pairs from here, so a pair added to the build
// is covered as it is added. Which levels the machine has is
// for the caller to ask (tests/support/machine_cpu_levels.h).
#ifndef TESTS_SUPPORT_LEVEL_LOOPS_H
#define TESTS_SUPPORT_LEVEL_LOOPS_H

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "modules/cpu_level.h"
#include "tests/support/pair_loop.h"

namespace level_loops {

inline constexpr size_t LEVELS = std::size(module_cpu::CPU_LEVELS);

struct pair_loops {
  std::string from;  // the encodings' names, as in the module's file name
  std::string to;
  bool has_run;  // false: every level runs the plain loop
  // A bound on what a new handle writes for that many input bytes, flush
  // included (pair_facts::max_output).
  size_t (*max_output)(size_t in_len);
  pair_loop::loop_side plain;
  std::array<pair_loop::loop_side, LEVELS> at;  // at[i] runs at CPU_LEVELS[i]

  // "<from>%<to>", the module's name.
  std::string name() const { return from + "%" + to; }
};

// Every pair of the build, in the order of its list.
std::span<const pair_loops> every_pair();

// The pair from -> to, or null.
const pair_loops *find_pair(const std::string &from, const std::string &to);

}  // namespace level_loops

#endif
