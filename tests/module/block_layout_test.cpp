// The piece of the block conversion that the side-by-side tests reach only
// through whole conversions: the classification of a block against a scan
// one byte at a time. (The choice of the CPU level: cpu_level_test.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "modules/big5p_blocks/block_masks.h"

namespace {

using namespace big5p_blocks;

// The layout by walking the block a character at a time.
block_layout scanned_layout(const unsigned char *block) {
  block_layout l{0, 0, BLOCK, true};
  int i = 0;
  while (i < BLOCK) {
    const unsigned b = block[i];
    l.starts |= 1ull << i;
    if (b < 0x80) {
      if (b == 0) l.clean = false;
      i += 1;
      continue;
    }
    if (i == BLOCK - 1) {  // the pair goes on past the block
      l.starts &= ~(1ull << i);
      l.length = BLOCK - 1;
      break;
    }
    l.leads |= 1ull << i;
    const unsigned t = block[i + 1];
    if (b == 0x80 || b == 0xFF || t < 0x40 || t == 0xFF) l.clean = false;
    i += 2;
  }
  return l;
}

TEST(BlockLayout, MatchesAScanOneCharacterAtATime) {
  std::mt19937_64 r(3);
  // Bytes drawn from the classes that matter: ASCII, NUL, low bytes that are
  // no trail byte, trail-only bytes in the ASCII range, 0x80, 0xFF, leads.
  const unsigned char kinds[] = {0x41, 0x00, 0x39, 0x40, 0x7E, 0x7F, 0x80, 0xFF, 0x81, 0xA4, 0xFE};
  unsigned char block[BLOCK];
  for (int round = 0; round < 200000; ++round) {
    const int high_share = static_cast<int>(r() % 9);  // from all ASCII to all high
    for (unsigned char &b : block) {
      const bool high = static_cast<int>(r() % 8) < high_share;
      b = high ? kinds[6 + r() % 5] : kinds[r() % 6];
    }
    byte_classes c{};
    for (int i = 0; i < BLOCK; ++i) {
      const uint64_t bit = 1ull << i;
      if (block[i] >= 0x80) c.high |= bit;
      if (block[i] == 0) c.zero |= bit;
      if (block[i] == 0x80) c.is_80 |= bit;
      if (block[i] == 0xFF) c.is_ff |= bit;
      if (block[i] < 0x40 || block[i] >= 0x80) c.below_40 |= bit;
    }
    const block_layout got = layout_of(c);
    const block_layout want = scanned_layout(block);
    ASSERT_EQ(got.length, want.length) << round;
    ASSERT_EQ(got.leads, want.leads) << round;
    ASSERT_EQ(got.starts, want.starts) << round;
    ASSERT_EQ(got.clean, want.clean) << round;
  }
}

}  // namespace
