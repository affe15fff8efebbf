// The UCS-2BE to BIG5+ module's conversion loop, compiled with the pair's
// operations bound and with runs of ASCII and characters with a BIG5+ code
// converted at once, against the engine's descriptor-driven loop
// (bound_loop_support.h).
//
// The run stops before anything it does not write itself (NUL, a unit
// without a code, U+FFFD, a surrogate, FFFE/FFFF, an odd final byte, too
// little room); the character loop must then go on exactly as it does
// without the run, under every policy for illegal and non-identical
// characters, and with restoration (which takes no run) too. From sse2 up,
// blocks of units with a code go through the blocks of the process's CPU
// level.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "encodings/unicode_big5p_tab.h"
#include "generic_iconv/generic_iconv.h"
#include "tests/module/bound_loop_support.h"

namespace {

using bound_loop::byte;
using bound_loop::pick;
using bound_loop::rng;
using bound_loop::same_first_call;
using ReverseBoundLoop = bound_loop::CpuLevelTest;

std::string unit(uint32_t u) { return {byte(u >> 8), byte(u & 0xFF)}; }

std::string ascii_units(rng &r, size_t count) {
  std::string s;
  for (size_t k = 0; k < count; ++k) s += unit(0x20 + pick(r, 0x5F));
  return s;
}

// A character BIG5+ writes as two bytes.
std::string writable(rng &r) {
  return unit(unicode_big5p_tab[pick(r, UNICODE_BIG5P_TAB_ROWS)].unicode);
}

// Units the run leaves to the character loop: NUL, characters without a
// code (one with a compatibility substitute, U+FFFD, a C1 control), a
// surrogate of each half, and the two values that are no characters.
const uint32_t ODD_UNITS[] = {0x0000, 0x00E9, 0x2F00, 0xFFFD, 0x0080,
                              0xD800, 0xDFFF, 0xFFFE, 0xFFFF};

// Text of ASCII and characters with a code, mixed in short runs as real
// text is, with ASCII stretches long enough for a block or two of any
// level between them.
std::string clean_text(rng &r, size_t units) {
  std::string s;
  while (s.size() < 2 * units) {
    switch (pick(r, 8)) {
      case 0:
        s += ascii_units(r, 16 + pick(r, 56));
        break;
      case 1:
      case 2:
        s += ascii_units(r, 1 + pick(r, 6));
        break;
      default:
        s += writable(r);
        break;
    }
  }
  return s.substr(0, 2 * units);
}

std::string random_input(rng &r) {
  std::string s;
  const size_t runs = 1 + pick(r, 8);
  for (size_t i = 0; i < runs; ++i) {
    s += clean_text(r, pick(r, 4) == 0 ? 64 + pick(r, 200) : pick(r, 24));
    switch (pick(r, 8)) {  // what ends the run
      case 0:
      case 1:
        s += unit(ODD_UNITS[pick(r, std::size(ODD_UNITS))]);
        break;
      case 2:  // any unit at all
        s += unit(pick(r, 0x10000));
        break;
      case 3:  // restorable text, as UCS-2
        for (char c : std::string(pick(r, 2) == 0 ? "IL--A4" : "NI--41")) s += unit(c);
        break;
      default:
        break;
    }
  }
  if (pick(r, 4) == 0) s += byte(pick(r, 0x100));  // an odd byte at the end
  return s;
}

uint32_t random_flags(rng &r) {
  static const uint32_t choices[] = {0,
                                     SKIP_NUL,
                                     ILLEGAL_DISCARD,
                                     ILLEGAL_REPLACE_CHARS,
                                     ILLEGAL_REPLACE_HEX,
                                     NON_ID_DISCARD,
                                     NON_ID_REPLACE_HEX,
                                     NON_ID_TRANSLITERATE,
                                     NON_ID_TRANSLITERATE | NON_ID_REPLACE_HEX | SKIP_NUL,
                                     ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX,
                                     ILLEGAL_RESTORE_HEX,
                                     ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX | NON_ID_DISCARD};
  return choices[pick(r, std::size(choices))];
}

// Every odd unit at every place of the first blocks of clean text, and the
// input cut after an odd number of bytes at every place.
TEST_F(ReverseBoundLoop, OddUnitsAtEveryPlaceGoToTheCharacterLoop) {
  rng r(7);
  const std::string text = clean_text(r, 160);
  int failures = 0;
  for (uint32_t odd : ODD_UNITS) {
    for (size_t at = 0; at < 100 && failures < 5; ++at) {
      for (uint32_t flags : {0u, ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX}) {
        std::string input = text;
        input.replace(2 * at, 2, unit(odd));
        std::string why;
        if (!same_first_call(input, input.size(), flags, flags != 0, &why)) {
          ++failures;
          ADD_FAILURE() << why;
        }
      }
    }
  }
  for (size_t units = 0; units < 100 && failures < 5; ++units) {
    const std::string input = text.substr(0, 2 * units) + byte(units);
    std::string why;
    if (!same_first_call(input, input.size(), 0, units % 2 == 0, &why)) {
      ++failures;
      ADD_FAILURE() << why;
    }
  }
}

// Long runs of clean text go through the blocks a chunk of several blocks
// at a time, with fewer blocks in the first chunks of a call: an odd unit
// at every place of the first 48 blocks, and output room ending at every
// byte of their output, must still give what the character loop gives.
TEST_F(ReverseBoundLoop, OddUnitsAndRoomEndsAnywhereInLongRuns) {
  rng r(13);
  const std::string text = clean_text(r, 48 * 32 + 40);
  int failures = 0;
  for (size_t at = 0; at < 48 * 32 && failures < 5; ++at) {
    std::string input = text;
    input.replace(2 * at, 2, unit(ODD_UNITS[at % std::size(ODD_UNITS)]));
    std::string why;
    if (!same_first_call(input, input.size(), 0, at % 2 == 0, &why)) {
      ++failures;
      ADD_FAILURE() << "odd unit at " << at << ": " << why;
    }
  }
  for (size_t room = 0; room <= text.size() && failures < 5; ++room) {
    std::string why;
    if (!same_first_call(text, room, 0, false, &why)) {
      ++failures;
      ADD_FAILURE() << why;
    }
  }
}

// Every unit of the basic plane inside a block of clean text, at every
// place of the block: each unit, with or without a code, must come out as
// the character loop writes it (the blocks look every unit up in a table of
// their own). Characters without a code are written as hex escapes, so that
// one call goes on past them; one call per 256 units.
TEST_F(ReverseBoundLoop, EveryUnitAtEveryPlaceOfABlock) {
  const uint32_t flags = ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX;
  int failures = 0;
  size_t row = 0;
  for (uint32_t page = 0; page < 0x100 && failures < 3; ++page) {
    std::string input;
    for (uint32_t low = 0; low < 0x100; ++low) {
      // 32 units: one and two bytes of BIG5+ mixed, and the unit at place
      // low % 32.
      for (uint32_t place = 0; place < 32; ++place) {
        if (place == low % 32)
          input += unit(page << 8 | low);
        else if (place % 3 == 0)
          input += unit('a' + place);
        else
          input += unit(unicode_big5p_tab[row++ % UNICODE_BIG5P_TAB_ROWS].unicode);
      }
    }
    std::string why;
    if (!same_first_call(input, 8 * input.size(), flags, false, &why)) {
      ++failures;
      ADD_FAILURE() << "units " << std::hex << (page << 8) << "-" << (page << 8 | 0xFF) << ": "
                    << why;
    }
  }
}

// A block with two-byte codes, then ASCII blocks, then a unit the run leaves
// to the character loop, which ends the call: nothing past the output the
// blocks wrote may change. (The stores of a block with two-byte codes once
// ran past it, and after ASCII blocks the bytes they covered were put back
// at the wrong place.)
TEST_F(ReverseBoundLoop, MixedThenAsciiBlocksLeaveNothingPastTheOutput) {
  std::string mixed;
  for (size_t k = 0; k < 32; ++k)
    mixed += k % 4 == 3 ? unit('a' + k % 26) : unit(unicode_big5p_tab[17 * k].unicode);
  for (size_t ascii_blocks : {0, 1, 2, 3}) {
    std::string input;
    for (size_t k = 0; k < 8 + 32 * ascii_blocks; ++k) input += unit('x');
    input.insert(16, mixed);
    for (uint32_t odd : {0x00E9u, 0x0000u}) {
      for (bool one_shot : {false, true}) {
        std::string why;
        EXPECT_TRUE(same_first_call(input + unit(odd) + mixed, 4 * input.size(), 0, one_shot, &why))
            << ascii_blocks << " ASCII blocks, then " << std::hex << odd
            << (one_shot ? ", one-shot: " : ": ") << why;
      }
    }
  }
}

// Input cut at every byte of a few blocks (inside units too) and output room
// of every size up to what the whole text needs.
TEST_F(ReverseBoundLoop, EveryInputCutAndEveryOutputRoom) {
  rng r(11);
  bound_loop::expect_same_at_every_cut_and_room(clean_text(r, 100), 1);
}

TEST_F(ReverseBoundLoop, GivesWhatTheDescriptorLoopGivesAtEveryCall) {
  // Half the cases run the loop as a one-shot conversion does. After an
  // illegal unit the caller steps over it, or over one byte of it (the
  // input goes on out of step).
  bound_loop::expect_same_calls_for_seeds(
      random_input, random_flags, [](uint64_t seed) -> size_t { return seed % 3 == 0 ? 1 : 2; });
}

}  // namespace
