// The shape of a run that the block kernels share: a few characters one at a
// time first, then the level's block path, and after each block it stops at
// a stretch one character at a time, until neither moves on. At the portable
// level (no block path) the whole run goes one character at a time.
//
// scalar(p, end, o, o_end, limit) converts characters that start within
// limit bytes of p and returns false at one it does not handle; blocks(p,
// end, o, o_end) converts whole blocks and stops before one it does not
// handle. Each kernel's convert_run_at is this over its own two.
//
// LEAD_IN bytes go one character at a time at the start of every run before
// the blocks: a run starts after an odd character, and where odd characters
// come close together (illegal-heavy text), the next one often comes before
// a block would have paid for its classification. AFTER_ODD_BLOCK bytes (a
// block's worth) go one at a time after a block the block path stopped at.
#ifndef MODULES_BLOCK_RUN_H
#define MODULES_BLOCK_RUN_H

#include <cstddef>

#include "generic_iconv/generic_iconv_driver.h"

namespace module_run {
namespace {

inline constexpr size_t LEAD_IN = 16;
inline constexpr size_t AFTER_ODD_BLOCK = 64;

using block_fn = void (*)(const unsigned char *&p, const unsigned char *end, unsigned char *&o,
                          const unsigned char *o_end);

template <typename Scalar>
inline bool convert_blocks_and_characters(block_fn blocks, Scalar scalar, char *&in,
                                          size_t &in_left, char *&out, size_t &out_left) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(in);
  const unsigned char *const end = p + in_left;
  unsigned char *o = reinterpret_cast<unsigned char *>(out);
  const unsigned char *const o_end = o + out_left;

  if (blocks == nullptr) {
    scalar(p, end, o, o_end, in_left);
  } else if (scalar(p, end, o, o_end, LEAD_IN)) {
    for (;;) {
      blocks(p, end, o, o_end);
      // The block that stopped the block path (or the rest of the input),
      // a character at a time.
      const unsigned char *const before = p;
      if (!scalar(p, end, o, o_end, AFTER_ODD_BLOCK) || p == before) break;
    }
  }

  return generic_iconv_end_run(p, o, in, in_left, out, out_left);
}

}  // namespace
}  // namespace module_run

#endif
