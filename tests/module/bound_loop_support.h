// Shared pieces of the tests that hold a module's bound conversion loop (with
// its run kernels) against the engine's descriptor-driven loop: the same
// calls on two handles with the same flags must give the same return value,
// errno, cursors and output buffer (including the bytes past the output
// cursor, which neither may touch) at every call.
//
// The _icv_* entry points are those of the module the test program links
// (each program links one module whole). CTest runs each program once per
// CPU level of the run kernels (BIG5P_CPU_LEVEL); the fixture skips a level
// the CPU does not have.
#ifndef TESTS_MODULE_BOUND_LOOP_SUPPORT_H
#define TESTS_MODULE_BOUND_LOOP_SUPPORT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace bound_loop {

using rng = std::mt19937_64;

// A number in [0, n).
size_t pick(rng &r, size_t n);
char byte(size_t b);

// Output room for one call of a sequence: often odd and small, sometimes
// ample.
size_t random_room(rng &r);

// One call on a fresh bound handle and on a fresh descriptor-driven one,
// both opened with flags (and set to one-shot mode as _icv_iconvstr does,
// when asked). False with a description of both results when they differ.
bool same_first_call(const std::string &input, size_t room, uint32_t flags, bool one_shot,
                     std::string *why);

// Every prefix of text (cut at every byte, inside characters too) converted
// in one call with every output room up to out_per_in bytes per input byte
// and two more, on a bound and a descriptor-driven handle. Adds a test
// failure for each of the first five that differ.
void expect_same_at_every_cut_and_room(const std::string &text, size_t out_per_in);

// The input converted POSIX-style on a bound and a descriptor-driven
// handle: each call gets what is left, with a room from random_room. After
// EILSEQ the caller steps over illegal_step bytes; EINVAL ends the input.
// False at the first call whose results differ, with a description.
bool same_calls(const std::string &input, uint32_t flags, bool one_shot, size_t illegal_step,
                rng &r, std::string *why);

// same_calls over seeds 1 to 20,000, each giving its input and flag word
// from its own generator; every other seed runs as a one-shot conversion,
// and illegal_step(seed) is how far the caller steps after EILSEQ. Adds a
// test failure for each of the first five seeds whose calls differ.
void expect_same_calls_for_seeds(const std::function<std::string(rng &)> &make_input,
                                 const std::function<uint32_t(rng &)> &make_flags,
                                 const std::function<size_t(uint64_t)> &illegal_step);

// Skips the test when BIG5P_CPU_LEVEL names a level this CPU lacks (the
// module then runs at a lower one, which its own run covers).
class CpuLevelTest : public testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace bound_loop

#endif
