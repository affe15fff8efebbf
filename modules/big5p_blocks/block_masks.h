// Classification of a 64-byte block of BIG5+ that starts at a character:
// from bit masks of byte classes (bit i for byte i), which bytes are lead
// bytes, which are trail bytes, and whether the block holds anything the
// block paths leave to the character-at-a-time path. Shared by the run
// kernels that read BIG5+ (BIG5+ to UCS-2BE and to UTF-8).
#ifndef MODULES_BIG5P_BLOCKS_BLOCK_MASKS_H
#define MODULES_BIG5P_BLOCKS_BLOCK_MASKS_H

#include <cstdint>

namespace big5p_blocks {
namespace {

inline constexpr int BLOCK = 64;

// Byte classes of one block, one bit per byte.
struct byte_classes {
  uint64_t high;      // >= 0x80
  uint64_t zero;      // == 0x00
  uint64_t is_80;     // == 0x80 (a trail byte, never a lead byte)
  uint64_t is_ff;     // == 0xFF (neither)
  uint64_t below_40;  // < 0x40 or >= 0x80: no trail byte unless high
};

// Where the characters of a block are.
struct block_layout {
  uint64_t leads;   // first bytes of two-byte characters
  uint64_t starts;  // first bytes of all characters in the block
  int length;       // bytes of the block taken: 64, or 63 when a pair
                    // starts at the last byte and goes on past the block
  bool clean;       // no NUL, no illegal byte, no pair that is no character
};

// A byte >= 0x80 starts a two-byte character unless it is the second byte
// of one, so within a run of such bytes the lead bytes are those at an even
// distance from the run's first byte, and a run of odd length takes the byte
// after it as the last trail byte. Adding the run starts at even positions
// to the high mask carries through exactly the runs that start at even
// positions (as parsers find runs of backslashes), which gives the parity of
// every byte's distance from its run's start without a scan.
inline block_layout layout_of(const byte_classes &c) {
  constexpr uint64_t EVEN = 0x5555555555555555ull;
  const uint64_t run_starts = c.high & ~(c.high << 1);
  const uint64_t even_runs = c.high & ~(c.high + (run_starts & EVEN));
  const uint64_t leads = c.high & ~(even_runs ^ EVEN);
  const uint64_t trails = leads << 1;
  // A lead byte at bit 63 belongs to the next block.
  const uint64_t taken = (leads >> 63) != 0 ? ~0ull >> 1 : ~0ull;
  const uint64_t starts = ~trails & taken;
  const uint64_t bad =
      (leads & c.is_80) | (c.high & c.is_ff) | (trails & ~c.high & c.below_40) | (starts & c.zero);
  return {leads & taken, starts, 64 - static_cast<int>(leads >> 63), (bad & taken) == 0};
}

}  // namespace
}  // namespace big5p_blocks

#endif
