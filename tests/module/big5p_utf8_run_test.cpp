// The BIG5+ to UTF-8 loop with its run kernel (modules/big5p_utf8/run.h), at
// every CPU level this machine has, against the plain bound loop of the same
// operations (bound_loop_support.h): the same return value, errno, cursors
// and whole output buffer at every call.
//
// The kernel converts whole 64-byte blocks with stores that run past the
// block's output and are written back at the end; the block cases put every
// kind of odd byte at every place of the first blocks, and cut input and
// output at every point of a few blocks. Clean text holds pairs that give
// two bytes of UTF-8 (the Greek letters, U+00D7) and codes that give U+FFFD.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "tests/module/bound_loop_support.h"
#include "tests/module/utf8_run_sides.h"

namespace {

using bound_loop::byte;
using bound_loop::pick;
using bound_loop::rng;
using BigToUtf8Run = bound_loop::LevelTest;

// A pair from each kind the table holds: a common ideograph, any pair of
// the grid (extension ideographs, symbols, U+FFFD codes), one that gives
// two bytes of UTF-8, one without a character (U+FFFD).
std::string pair_of(rng &r) {
  std::string s;
  switch (pick(r, 6)) {
    case 0:
      return "\xA3\x44";  // U+0391, two bytes
    case 1:
      return "\xA1\xD1";  // U+00D7, two bytes
    case 2:
      return "\x84\x40";  // no character: U+FFFD
    case 3:
      s += byte(0x81 + pick(r, 0x7E));  // any pair of the grid
      s += byte(0x40 + pick(r, 0xBF));
      return s;
    default:
      s += byte(0xA4 + pick(r, 0x20));  // common ideographs
      s += byte(0x40 + pick(r, 0xBF));
      return s;
  }
}

// Clean text of ASCII and pairs, mixed in short runs as real text is, with
// now and then a run of ASCII longer than a block.
std::string clean_text(rng &r, size_t length) {
  std::string s;
  while (s.size() < length) {
    switch (pick(r, 12)) {
      case 0:
        for (size_t k = 64 + pick(r, 80); k > 0; --k) s += byte(0x20 + pick(r, 0x5F));
        break;
      case 1:
      case 2:
      case 3:
        for (size_t k = 1 + pick(r, 6); k > 0; --k) s += byte(0x20 + pick(r, 0x5F));
        break;
      default:
        s += pair_of(r);
        break;
    }
  }
  return s;
}

std::string random_input(rng &r) {
  std::string s;
  const size_t runs = 1 + pick(r, 8);
  for (size_t i = 0; i < runs; ++i) {
    s += clean_text(r, pick(r, 4) == 0 ? 64 + pick(r, 200) : pick(r, 24));
    bound_loop::append_big5p_run_end(r, s);
  }
  bound_loop::append_big5p_input_end(r, s);
  return s;
}

// Every kind of input the block path leaves to the character loop, put at
// every place of the first three blocks of clean text: NUL, 0x80, 0xFF, a
// lead byte before a byte that is no trail byte, a lead byte before NUL, and
// the input cut after a lead byte.
TEST_P(BigToUtf8Run, OddBytesAtEveryPlaceOfABlockGoToTheCharacterLoop) {
  const bound_loop::loop_sides sides = bound_loop::big5p_to_utf8_sides(GetParam());
  rng r(7);
  const std::string text = clean_text(r, 300);
  const std::string odd[] = {std::string(1, '\0'), "\x80",     "\xFF",
                             "\xA4\x39",           "\xA4\x00", "\xFE\xFF"};
  int failures = 0;
  for (const std::string &o : odd) {
    for (size_t at = 0; at < 200 && failures < 5; ++at) {
      for (uint32_t flags : {0u, ILLEGAL_REPLACE_HEX}) {
        std::string input = text;
        input.insert(at, o);
        std::string why;
        if (!bound_loop::same_first_call(sides, input, 2 * input.size() + 16, flags, flags != 0,
                                         &why)) {
          ++failures;
          ADD_FAILURE() << why;
        }
      }
    }
  }
  for (size_t cut = 1; cut < 200 && failures < 5; ++cut) {
    const std::string input = text.substr(0, cut) + "\xA4";
    std::string why;
    if (!bound_loop::same_first_call(sides, input, 2 * input.size(), 0, cut % 2 == 0, &why)) {
      ++failures;
      ADD_FAILURE() << why;
    }
  }
}

// Input cut at every point of a few blocks (inside pairs too) and output
// room of every size up to what the whole text needs.
TEST_P(BigToUtf8Run, EveryInputCutAndEveryOutputRoom) {
  rng r(11);
  bound_loop::expect_same_at_every_cut_and_room(bound_loop::big5p_to_utf8_sides(GetParam()),
                                                clean_text(r, 200), 2);
}

// Every lead and trail byte of the grid (0x81-0xFE, 0x40-0x7E and
// 0xA1-0xFE) in clean blocks, the pairs packed together and with ASCII
// between them in runs of every length up to 17, starting at every place
// of a block: every cell goes through the block path at every place of the
// character groups a block is converted in.
TEST_P(BigToUtf8Run, EveryPairOfTheGridAtEveryPlaceOfABlock) {
  const bound_loop::loop_sides sides = bound_loop::big5p_to_utf8_sides(GetParam());
  int failures = 0;
  for (size_t ascii_every = 0; ascii_every <= 17 && failures < 5; ascii_every += 1) {
    std::string input(ascii_every % 5, 'a');
    size_t n = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail > 0x7E && trail < 0xA1) continue;
        input += byte(lead);
        input += byte(trail);
        if (ascii_every != 0 && ++n % 3 == 0) input.append(n % ascii_every + 1, 'x');
      }
    std::string why;
    if (!bound_loop::same_first_call(sides, input, 2 * input.size(), 0, false, &why)) {
      ++failures;
      ADD_FAILURE() << "ASCII runs up to " << ascii_every << ": " << why.substr(0, 400);
    }
  }
}

TEST_P(BigToUtf8Run, GivesWhatThePlainLoopGivesAtEveryCall) {
  // Half the cases run the loop as a one-shot conversion does (NUL ends
  // it, an incomplete final character is replaced). After an illegal
  // sequence the caller steps over one byte.
  bound_loop::expect_same_calls_for_seeds(bound_loop::big5p_to_utf8_sides(GetParam()), random_input,
                                          bound_loop::big5p_input_flags,
                                          [](uint64_t) -> size_t { return 1; });
}

INSTANTIATE_TEST_SUITE_P(Levels, BigToUtf8Run, bound_loop::every_level(), bound_loop::level_name);

}  // namespace
