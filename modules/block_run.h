// The shape of a run that the block kernels share: a few characters one at a
// time first, then the level's block path, and after each block it stops at
// a stretch one character at a time, until neither moves on. At the portable
// level (no block path) the whole run goes one character at a time.
//
// scalar(p, end, o, o_end, limit) converts characters that start within
// limit bytes of p and returns false at one it does not handle; blocks(p,
// end, o, o_end) converts whole blocks and stops before one it does not
// handle. block_kernel below makes a pair's run kernel of this shape from
// its two. A kernel may also give partial(p, end, o, o_end), which converts
// the characters that start in the first min(end - p, PARTIAL_INPUT) bytes
// as one block, reading nothing past end, or nothing at all when those bytes
// hold anything odd: it takes a whole run of at most PARTIAL_INPUT bytes,
// and the rest of a longer run, when shorter than that, after its blocks;
// what it leaves goes one character at a time. A run a little longer than
// PARTIAL_INPUT but too short for the blocks goes one character at a time:
// two partial blocks measured slower than that for a line of text converted
// again and again (the branch predictor learns it).
//
// LEAD_IN bytes go one character at a time at the start of every run before
// the blocks: a run starts after an odd character, and where odd characters
// come close together (illegal-heavy text), the next one often comes before
// a block would have paid for its classification. AFTER_ODD_BLOCK bytes (a
// block's worth) go one at a time after a block the block path stopped at.
#ifndef MODULES_BLOCK_RUN_H
#define MODULES_BLOCK_RUN_H

#include <cstddef>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_driver.h"
#include "modules/cpu_level.h"

namespace module_run {
namespace {

inline constexpr size_t LEAD_IN = 16;
inline constexpr size_t AFTER_ODD_BLOCK = 64;

// The most input a partial path (see above) takes at a time.
inline constexpr ptrdiff_t PARTIAL_INPUT = 64;

// The most input a block path needs for a block (64 bytes and what its loads
// read past them), for a kernel that does not say.
inline constexpr size_t BLOCK_INPUT = 80;

using block_fn = void (*)(const unsigned char *&p, const unsigned char *end, unsigned char *&o,
                          const unsigned char *o_end);

// A run of fewer than LEAD_IN + block_input bytes cannot reach a block, and
// goes one character at a time (through the partial path first, if any,
// when it fits in one), without the lead-in and the block path's calls (a
// call per line of text, say).
template <typename Scalar>
inline bool convert_blocks_and_characters(block_fn blocks, Scalar scalar, char *&in,
                                          size_t &in_left, char *&out, size_t &out_left,
                                          size_t block_input = BLOCK_INPUT,
                                          block_fn partial = nullptr) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(in);
  const unsigned char *const end = p + in_left;
  unsigned char *o = reinterpret_cast<unsigned char *>(out);
  const unsigned char *const o_end = o + out_left;

  if (blocks == nullptr || in_left < LEAD_IN + block_input) {
    if (partial != nullptr && in_left <= static_cast<size_t>(PARTIAL_INPUT))
      partial(p, end, o, o_end);
    scalar(p, end, o, o_end, static_cast<size_t>(end - p));
  } else if (scalar(p, end, o, o_end, LEAD_IN)) {
    for (;;) {
      blocks(p, end, o, o_end);
      if (partial != nullptr && end - p < PARTIAL_INPUT) partial(p, end, o, o_end);
      // The block that stopped the block path (or the rest of the input),
      // a character at a time.
      const unsigned char *const before = p;
      if (!scalar(p, end, o, o_end, AFTER_ODD_BLOCK) || p == before) break;
    }
  }

  return generic_iconv_end_run(p, o, in, in_left, out, out_left);
}

// A pair's run kernel (generic_iconv_pair.h) in this shape, from a type K
// that gives
//   static block_fn blocks_of(module_cpu::cpu_level): the block path of a
//       level, nullptr for none (the whole run one character at a time);
//   static bool characters(p, end, o, o_end, limit): the character path, as
//       scalar above;
// and optionally
//   static bool ready(const generic_iconv_state *): false when the handle's
//       state does not let a run start (the loop's character path goes on);
//   static constexpr size_t block_input: the most input its block paths
//       need for a block (BLOCK_INPUT when it does not say);
//   static block_fn partial_of(module_cpu::cpu_level): the partial path of
//       a level (see above), nullptr for none.
// convert_run_at runs at a given level (for tests and benchmarks that hold
// the levels against each other), convert_run at the process's level.
template <typename K>
struct block_kernel {
  static bool convert_run_at(module_cpu::cpu_level level, generic_iconv_state *st, char *&in,
                             size_t &in_left, char *&out, size_t &out_left) {
    if constexpr (requires { K::ready(st); }) {
      if (!K::ready(st)) return false;
    }
    size_t block_input = BLOCK_INPUT;
    if constexpr (requires { K::block_input; }) block_input = K::block_input;
    module_run::block_fn partial = nullptr;
    if constexpr (requires { K::partial_of(level); }) partial = K::partial_of(level);
    return convert_blocks_and_characters(K::blocks_of(level), K::characters, in, in_left, out,
                                         out_left, block_input, partial);
  }
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return convert_run_at(module_cpu::active_cpu_level(), st, in, in_left, out, out_left);
  }
};

}  // namespace
}  // namespace module_run

#endif
