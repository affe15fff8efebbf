// Shared pieces of the tests that hold a conversion loop with run kernels
// against a loop without them: the same calls on two handles with the same
// flags must give the same return value, errno, cursors and output buffer
// at every call. The buffer is filled with a pattern first, and neither
// side may change a byte of it past the output cursor (but for the bytes of
// a character that did not fit, rolled back with E2BIG).
//
// The two loops are a pair of sides (loop_sides). Without one, the sides are
// the bound loop of the module the test program links (each program links
// one module whole) and the engine's descriptor-driven loop; CTest runs such
// a program once per CPU level of the run kernels (BIG5P_CPU_LEVEL) and the
// fixture CpuLevelTest skips a level the machine does not have. A pair bound at
// compile time (generic_iconv_pair.h) gives a side of its own (pair_side),
// so that a kernel at a given level can be held against the plain loop of
// the same operations in one program (LevelTest).
#ifndef TESTS_MODULE_BOUND_LOOP_SUPPORT_H
#define TESTS_MODULE_BOUND_LOOP_SUPPORT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_internal.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/cpu_level.h"
#include "tests/support/pair_loop.h"

namespace bound_loop {

// One conversion loop behind handles of its own (tests/support/pair_loop.h).
using pair_loop::loop_side;
// The loop of a pair bound at compile time.
using pair_loop::pair_side;

struct loop_sides {
  loop_side fast;       // the loop with the run kernels
  loop_side reference;  // the loop it must equal
};

// The linked module's bound loop (its _icv_* entry points) and the engine's
// descriptor-driven loop on the module's handles.
inline loop_sides module_sides() {
  const auto open = [](uint32_t flags, bool one_shot) -> void * {
    void *cd = _icv_open_attr(static_cast<int>(flags), nullptr);
    if (cd != generic_iconv_failed_handle())
      static_cast<generic_iconv_state *>(cd)->via_iconvstr = one_shot;
    return cd;
  };
  const auto runtime = [](void *cd, char **in, size_t *in_left, char **out, size_t *out_left) {
    return generic_iconv_convert_runtime(static_cast<generic_iconv_state *>(cd), in, in_left, out,
                                         out_left);
  };
  return {{open, _icv_iconv, _icv_close}, {open, runtime, _icv_close}};
}

using rng = std::mt19937_64;

// A number in [0, n).
size_t pick(rng &r, size_t n);
char byte(size_t b);

// Output room for one call of a sequence: often odd and small, sometimes
// ample.
size_t random_room(rng &r);

// One call on a fresh handle of each side, both opened with flags (and set
// to one-shot mode, when asked). False with a description of both results
// when they differ.
bool same_first_call(const loop_sides &sides, const std::string &input, size_t room, uint32_t flags,
                     bool one_shot, std::string *why);

// Every prefix of text (cut at every byte, inside characters too) converted
// in one call with every output room up to out_per_in bytes per input byte
// and two more, on a handle of each side. Adds a test failure for each of
// the first five that differ.
void expect_same_at_every_cut_and_room(const loop_sides &sides, const std::string &text,
                                       size_t out_per_in);

// The input converted POSIX-style on a handle of each side: each call gets
// what is left, with a room from random_room. After EILSEQ the caller steps
// over illegal_step bytes; EINVAL ends the input. False at the first call
// whose results differ, with a description.
bool same_calls(const loop_sides &sides, const std::string &input, uint32_t flags, bool one_shot,
                size_t illegal_step, rng &r, std::string *why);

// same_calls over seeds 1 to 20,000, each giving its input and flag word
// from its own generator; every other seed runs as a one-shot conversion,
// and illegal_step(seed) is how far the caller steps after EILSEQ. Adds a
// test failure for each of the first five seeds whose calls differ.
void expect_same_calls_for_seeds(const loop_sides &sides,
                                 const std::function<std::string(rng &)> &make_input,
                                 const std::function<uint32_t(rng &)> &make_flags,
                                 const std::function<size_t(uint64_t)> &illegal_step);

// The same on the linked module's sides (module_sides).
inline bool same_first_call(const std::string &input, size_t room, uint32_t flags, bool one_shot,
                            std::string *why) {
  return same_first_call(module_sides(), input, room, flags, one_shot, why);
}
inline void expect_same_at_every_cut_and_room(const std::string &text, size_t out_per_in) {
  expect_same_at_every_cut_and_room(module_sides(), text, out_per_in);
}
inline void expect_same_calls_for_seeds(const std::function<std::string(rng &)> &make_input,
                                        const std::function<uint32_t(rng &)> &make_flags,
                                        const std::function<size_t(uint64_t)> &illegal_step) {
  expect_same_calls_for_seeds(module_sides(), make_input, make_flags, illegal_step);
}

// BIG5+ input for the kernels that read it. What ends a run of clean text:
// a NUL, a lead byte before a byte that is no trail byte, 0x80 or 0xFF,
// restorable text, or nothing; then, at the end of an input, a lone lead
// byte now and then.
void append_big5p_run_end(rng &r, std::string &s);
void append_big5p_input_end(rng &r, std::string &s);
// The flag words BIG5+ input is converted under.
uint32_t big5p_input_flags(rng &r);

// Skips the test when BIG5P_CPU_LEVEL names a level the machine lacks (the
// module then runs at a lower one, which its own run covers), as read by
// tests/support/machine_cpu_levels.h; fails it when the machine has the
// level and the module does not run at it.
class CpuLevelTest : public testing::Test {
 protected:
  void SetUp() override;
};

// A test run once per CPU level (the parameter: a module_cpu::cpu_level as
// int, which other sources can name), skipped at a level the machine lacks
// and failed at one it has that the dispatch never chooses.
class LevelTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override;
  module_cpu::cpu_level level() const { return static_cast<module_cpu::cpu_level>(GetParam()); }
};

// Every CPU level, as LevelTest's parameters.
testing::internal::ParamGenerator<int> every_level();

// The name of a LevelTest's instance: the level's.
std::string level_name(const testing::TestParamInfo<int> &info);

}  // namespace bound_loop

#endif
