// The BIG5+ to UCS-2BE module's conversion loop, compiled with the pair's
// operations bound and with runs of ASCII and two-byte characters converted
// at once, against the engine's descriptor-driven loop (bound_loop_support.h).
//
// Half the cases set the handle's one-shot mode, as _icv_iconvstr does.
// Inputs come from a fixed seed and are built of long runs (ASCII, valid and
// unmapped pairs, NUL, broken pairs, a lone lead byte at the end), so that a
// run ends at every kind of character and at every output room.
//
// The module converts whole 64-byte blocks at the CPU level chosen for the
// process; the block cases put every kind of odd byte at every place of a
// block and cut input and output at every point of a few blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "tests/module/bound_loop_support.h"

namespace {

using bound_loop::byte;
using bound_loop::pick;
using bound_loop::rng;
using bound_loop::same_first_call;
using BoundLoop = bound_loop::CpuLevelTest;

std::string random_input(rng &r) {
  std::string s;
  const size_t runs = 1 + pick(r, 8);
  for (size_t i = 0; i < runs; ++i) {
    const size_t kind = pick(r, 8);
    const size_t length = kind == 0 ? 64 + pick(r, 200) : kind < 3 ? 16 + pick(r, 48) : pick(r, 6);
    for (size_t k = 0; k < length; ++k) {
      switch (pick(r, 10)) {
        case 0:
        case 1:
        case 2:
          s += byte(0x01 + pick(r, 0x7F));  // ASCII, not NUL
          break;
        case 3:
        case 4:
        case 5:
          s += byte(0xA4 + pick(r, 3));  // common ideographs
          s += byte(0x40 + pick(r, 0x3F));
          break;
        case 6:
          s += byte(0x81 + pick(r, 0x7E));  // any pair of the grid
          s += byte(0x40 + pick(r, 0xBF));
          break;
        default:
          s += byte(0x20 + pick(r, 0x5F));
          break;
      }
    }
    bound_loop::append_big5p_run_end(r, s);
  }
  bound_loop::append_big5p_input_end(r, s);
  return s;
}

// Clean text of ASCII and pairs, mixed in short runs as real text is, with
// 0x80 and 0x7F trail bytes among them.
std::string clean_text(rng &r, size_t length) {
  std::string s;
  while (s.size() < length) {
    switch (pick(r, 6)) {
      case 0:
      case 1:
        for (size_t k = 1 + pick(r, 6); k > 0; --k) s += byte(0x20 + pick(r, 0x5F));
        break;
      case 2:
        s += byte(0x81 + pick(r, 0x7E));
        s += byte(0x40 + pick(r, 0x3F));  // trail bytes 0x40-0x7E
        break;
      default:
        s += byte(0xA4 + pick(r, 0x20));
        s += byte(0x7F + pick(r, 0x80));  // trail bytes 0x7F-0xFE
        break;
    }
  }
  return s;
}

// Every kind of byte the block paths leave to the character loop, put at
// every place of the first blocks of clean text (and one byte either side
// of a pair): NUL, 0x80, 0xFF, a lead byte before a byte that is no trail
// byte, and the input cut after a lead byte.
TEST_F(BoundLoop, OddBytesAtEveryPlaceOfABlockGoToTheCharacterLoop) {
  rng r(7);
  const std::string text = clean_text(r, 300);
  const std::string odd[] = {std::string(1, '\0'), "\x80",     "\xFF",
                             "\xA4\x39",           "\xA4\x00", "\xFE\xFF"};
  int failures = 0;
  for (const std::string &o : odd) {
    for (size_t at = 0; at < 200 && failures < 5; ++at) {
      for (uint32_t flags : {0u, ILLEGAL_REPLACE_HEX}) {
        std::string input = text;
        input.replace(at, o.size(), o);
        std::string why;
        if (!same_first_call(input, 2 * input.size(), flags, flags != 0, &why)) {
          ++failures;
          ADD_FAILURE() << why;
        }
      }
    }
  }
  for (size_t cut = 1; cut < 200 && failures < 5; ++cut) {
    std::string input = text.substr(0, cut) + "\xA4";
    std::string why;
    if (!same_first_call(input, 2 * input.size(), 0, cut % 2 == 0, &why)) {
      ++failures;
      ADD_FAILURE() << why;
    }
  }
}

// A NUL at every place of blocks of ASCII alone, which the block paths
// widen at once once the whole block has no NUL: in one-shot mode the NUL
// ends the conversion, so a block that holds one is the character loop's.
TEST_F(BoundLoop, NulInABlockOfAsciiGoesToTheCharacterLoop) {
  std::string text;
  for (size_t i = 0; i < 300; ++i) text += byte(0x20 + i % 0x5F);
  int failures = 0;
  for (size_t at = 0; at < 200 && failures < 5; ++at) {
    for (bool one_shot : {false, true}) {
      std::string input = text;
      input[at] = '\0';
      std::string why;
      if (!same_first_call(input, 2 * input.size(), 0, one_shot, &why)) {
        ++failures;
        ADD_FAILURE() << why;
      }
    }
  }
}

// Blocks that end in a lead byte, whose pair goes on past the block, at
// every place the block path can start (after the first character and the
// lead-in): the block's output ends one unit before what its last group of
// eight bytes could fill, and nothing may be stored past it. After the
// pairs the input ends in a lone lead byte, or goes on with a NUL, or with
// more ASCII, so that the run stops right after the block.
TEST_F(BoundLoop, BlockEndingInALeadByteStoresNothingPastItsOutput) {
  const std::string endings[] = {"\xA4", std::string("\xA4\xA1\0", 3),
                                 "\xA4\xA1"
                                 "abc"};
  int failures = 0;
  for (size_t ascii = 0; ascii < 40 && failures < 5; ++ascii) {
    for (size_t pairs = 28; pairs < 36 && failures < 5; ++pairs) {
      for (const std::string &ending : endings) {
        std::string input(ascii, 'a');
        for (size_t k = 0; k < pairs; ++k) input += "\xA4\xA1";
        input += ending;
        std::string why;
        if (!same_first_call(input, 256, 0, false, &why)) {
          ++failures;
          ADD_FAILURE() << why;
        }
      }
    }
  }
}

// Input cut at every point of a few blocks (inside pairs too) and output
// room of every size up to what the whole text needs.
TEST_F(BoundLoop, EveryInputCutAndEveryOutputRoom) {
  rng r(11);
  bound_loop::expect_same_at_every_cut_and_room(clean_text(r, 200), 2);
}

// Clean text in which each character is a pair with the given chance in
// percent, the rest ASCII: from blocks of ASCII alone (which the block paths
// widen at once) to blocks of pairs alone (32 pairs, the most a block holds).
std::string text_with_pairs(rng &r, size_t length, size_t percent) {
  std::string s;
  while (s.size() < length) {
    if (pick(r, 100) < percent) {
      s += byte(0x81 + pick(r, 0x7E));
      const size_t trail = pick(r, 0x9D);  // 0x40-0x7E and 0xA1-0xFE
      s += byte(trail < 0x3F ? 0x40 + trail : 0xA1 + trail - 0x3F);
    } else {
      s += byte(0x20 + pick(r, 0x5F));
    }
  }
  return s;
}

// Blocks of every share of pairs, cut at every point and given every output
// room: each block path keeps every pair's unit at its place however many
// pairs come before it, and writes nothing past the room.
TEST_F(BoundLoop, BlocksOfEveryShareOfPairsAtEveryCutAndRoom) {
  for (size_t percent : {0, 50, 70, 90, 100}) {
    rng r(100 + percent);
    SCOPED_TRACE(testing::Message() << percent << "% pairs");
    bound_loop::expect_same_at_every_cut_and_room(text_with_pairs(r, 200, percent), 2);
  }
}

TEST_F(BoundLoop, GivesWhatTheDescriptorLoopGivesAtEveryCall) {
  // Half the cases run the loop as a one-shot conversion does (NUL ends
  // it, an incomplete final character is replaced). After an illegal
  // sequence the caller steps over one byte.
  bound_loop::expect_same_calls_for_seeds(random_input, bound_loop::big5p_input_flags,
                                          [](uint64_t) -> size_t { return 1; });
}

}  // namespace
