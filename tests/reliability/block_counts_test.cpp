// Blocks of every share of the two kinds of character: for s from none to
// all of a 64-byte block of input, s ASCII characters and then characters
// BIG5+ writes as two bytes until the block is full (the last one running
// past the block when they do not fit, so its lead lies at the block's last
// place), over and over; a prefix of every length of ASCII before them puts
// every character at every place of a block. The input is cut at every
// multiple of 16 bytes from three blocks to four, so that whatever the
// kernel's lead-in, one of the cuts ends the call at the end of a block, where
// a store past the block's output is not overwritten by what follows. Each
// input gets ample room, the exact room its output needs and one byte less,
// with patterned bytes after the room (which nothing may change) or an
// unreadable page.
#include <gtest/gtest.h>

#include <string>

#include "tests/reliability/kernel_edges.h"

namespace {

using kernel_edges::input_form;
using kernel_edges::PairLevelTest;
using kernel_edges::room_end;

using BlockCounts = PairLevelTest;

constexpr size_t BLOCK = 64;

TEST_P(BlockCounts, EveryShareOfCharactersPerBlockAtEveryPlace) {
  const input_form &f = form();
  for (size_t singles = 0; singles * f.single_bytes <= BLOCK; ++singles) {
    // One block's worth, as BIG5+ and then in the input's form.
    std::string block;
    size_t bytes = 0;
    for (size_t i = 0; i < singles; ++i, bytes += f.single_bytes) block += f.single(i);
    for (size_t i = 0; bytes < BLOCK; ++i, bytes += f.wide_bytes) block += f.wide(i);
    for (size_t prefix = 0; prefix * f.single_bytes < BLOCK; ++prefix) {
      std::string text;
      for (size_t i = 0; i < prefix; ++i) text += f.single(i + 7);
      while (text.size() < 4 * BLOCK) text += block;
      for (size_t cut = 3 * BLOCK; cut <= 4 * BLOCK; cut += 16) {
        const std::string input = text.substr(0, cut);
        const size_t exact = expect_same(input, ample(cut), room_end::pattern);
        expect_same(input, exact, room_end::pattern);
        expect_same(input, exact, room_end::guard);
        if (exact > 0) expect_same(input, exact - 1, room_end::pattern);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, BlockCounts, kernel_edges::every_pair_level(),
                         kernel_edges::pair_level_name);

}  // namespace
