// Converting an input in pieces, POSIX-style (each call gets the bytes not
// consumed yet plus the next piece, with varying output room), and ending
// with a flushing reset, gives exactly the output, final error and consumed
// input of one call with ample room and a flushing reset: for every word of
// the nine behaviour bits, through every loaded module, over seeded inputs
// rich in fragments of the IL--XX / NI--XX escapes, so that call boundaries
// fall inside candidates of restoration, inside characters and between them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "tests/properties/fragments.h"
#include "tests/reliability/flag_words.h"
#include "tests/reliability/module_calls.h"
#include "tests/support/piecewise.h"

namespace {

using namespace big5p_properties;
using big5p_reference::hex;
using big5p_reliability::handle;

// The nine behaviour bits, one per bit of a word number.
uint32_t flag_word(unsigned number) {
  static const uint32_t bits[] = {0x0001, 0x0002, 0x0100, 0x0200, 0x0400,
                                  0x0800, 0x1000, 0x2000, 0x4000};
  uint32_t flags = 0;
  for (unsigned i = 0; i < 9; ++i)
    if (number & (1u << i)) flags |= bits[i];
  return flags;
}

class PiecesEqualOneCall : public testing::TestWithParam<direction> {};

// The seed of a flag word's inputs (the UCS-2BE pairs keep the seeds they
// had when they were the only modules).
unsigned seed_of(direction d, unsigned number) {
  switch (d) {
    case direction::forward:
    case direction::reverse:
      return number * 2 + (d == direction::reverse);
    case direction::big5p_to_utf8:
    case direction::utf8_to_big5p:
      break;
  }
  return 7919 + number * 2 + (d == direction::utf8_to_big5p);
}

TEST_P(PiecesEqualOneCall, ForEveryFlagWord) {
  const direction d = GetParam();
  int failures = 0;
  for (unsigned number = 0; number < 512; ++number) {
    const uint32_t flags = flag_word(number);
    std::mt19937 rng(seed_of(d, number));
    for (int i = 0; i < 10; ++i) {
      const std::string input = escape_rich_input(d, rng, 2 + rng() % 30);
      const handle whole_cd(flags, d);
      const big5p_test::stream_result whole =
          big5p_test::convert_whole(whole_cd.module(), whole_cd.get(), input);
      for (size_t max_piece : {1, 3, 9}) {
        const handle cd(flags, d);
        const big5p_test::stream_result pieces = big5p_test::convert_stream(
            cd.module(), cd.get(), input, random_sizes(rng, max_piece), random_sizes(rng, 20));
        if (pieces.output == whole.output && pieces.error == whole.error &&
            pieces.consumed == whole.consumed && !pieces.flush_failed)
          continue;
        if (++failures <= 8)
          ADD_FAILURE() << "flags " << std::hex << flags << std::dec << " pieces of up to "
                        << max_piece << " bytes, input [" << hex(input) << "]\n  pieces: ["
                        << hex(pieces.output) << "] error " << pieces.error << " consumed "
                        << pieces.consumed << "\n  one call: [" << hex(whole.output) << "] error "
                        << whole.error << " consumed " << whole.consumed;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryModule, PiecesEqualOneCall,
                         testing::ValuesIn(big5p_reference::EVERY_MODULE),
                         big5p_reliability::direction_name);

}  // namespace
