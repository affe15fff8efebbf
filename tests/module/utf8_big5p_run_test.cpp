// The UTF-8 to BIG5+ loop with its run kernel (modules/utf8_big5p/run.h), at
// every CPU level this machine has, against the plain bound loop of the same
// operations (bound_loop_support.h): the same return value, errno, cursors
// and whole output buffer at every call.
//
// The run stops before anything it does not write itself (NUL, two- and
// four-byte characters, ill-formed input, code points without a code, a
// character the input ends inside, too little room); the character loop must
// then go on exactly as it does without the run, under every policy for
// illegal and non-identical characters, and with restoration (which takes no
// run) too. ASCII stretches go through the blocks of each level.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "encodings/unicode_big5p_tab.h"
#include "generic_iconv/generic_iconv.h"
#include "tests/module/bound_loop_support.h"
#include "tests/module/utf8_run_sides.h"

namespace {

using bound_loop::byte;
using bound_loop::pick;
using bound_loop::rng;
using Utf8ToBigRun = bound_loop::LevelTest;

std::string utf8(uint32_t cp) {
  if (cp < 0x80) return {byte(cp)};
  if (cp < 0x800) return {byte(0xC0 | cp >> 6), byte(0x80 | (cp & 0x3F))};
  if (cp < 0x10000)
    return {byte(0xE0 | cp >> 12), byte(0x80 | ((cp >> 6) & 0x3F)), byte(0x80 | (cp & 0x3F))};
  return {byte(0xF0 | cp >> 18), byte(0x80 | ((cp >> 12) & 0x3F)), byte(0x80 | ((cp >> 6) & 0x3F)),
          byte(0x80 | (cp & 0x3F))};
}

std::string ascii(rng &r, size_t count) {
  std::string s;
  for (size_t k = 0; k < count; ++k) s += byte(0x20 + pick(r, 0x5F));
  return s;
}

// A character BIG5+ writes as two bytes (most of them three bytes of UTF-8,
// a few two: the Greek letters, U+00D7).
std::string writable(rng &r) {
  return utf8(unicode_big5p_tab[pick(r, UNICODE_BIG5P_TAB_ROWS)].unicode);
}

// What the run leaves to the character loop: NUL, a continuation byte, a
// lone lead byte of each length, a three-byte lead with one continuation
// byte, characters of two bytes with and without a code, one of four bytes,
// an overlong form, a surrogate, U+FFFD, a noncharacter, a three-byte
// character without a code, bytes that are never UTF-8.
const std::string ODD[] = {std::string(1, '\0'),
                           "\x80",
                           "\xC3",
                           "\xE4",
                           "\xF0",
                           "\xE4\xB8",
                           "\xCE\xB1",
                           "\xC3\xA9",
                           "\xF0\x9F\x98\x80",
                           "\xE0\x80\xAF",
                           "\xE0\x8E\x91",
                           "\xC0\x80",
                           "\xED\xA0\x80",
                           "\xEF\xBF\xBD",
                           "\xEF\xBF\xBE",
                           "\xE9\xBE\xA6",
                           "\xFF"};

// Text of ASCII and characters with a code, mixed in short runs as real
// text is, with ASCII stretches long enough for a block or two of any level
// between them.
std::string clean_text(rng &r, size_t length) {
  std::string s;
  while (s.size() < length) {
    switch (pick(r, 10)) {
      case 0:
        s += ascii(r, 16 + pick(r, 120));
        break;
      case 1:
      case 2:
        s += ascii(r, 1 + pick(r, 6));
        break;
      default:
        s += writable(r);
        break;
    }
  }
  return s;
}

std::string random_input(rng &r) {
  std::string s;
  const size_t runs = 1 + pick(r, 8);
  for (size_t i = 0; i < runs; ++i) {
    s += clean_text(r, pick(r, 4) == 0 ? 64 + pick(r, 300) : pick(r, 40));
    switch (pick(r, 8)) {  // what ends the run
      case 0:
      case 1:
        s += ODD[pick(r, std::size(ODD))];
        break;
      case 2: {  // any scalar value, of the basic plane half the time
        const auto cp = static_cast<uint32_t>(pick(r, pick(r, 2) == 0 ? 0x10000 : 0x110000));
        s += utf8(cp >= 0xD800 && cp < 0xE000 ? 0xFFFD : cp);
        break;
      }
      case 3:  // restorable text
        s += pick(r, 2) == 0 ? "IL--A4" : "NI--41";
        break;
      case 4:  // any byte
        s += byte(pick(r, 0x100));
        break;
      default:
        break;
    }
  }
  if (pick(r, 4) == 0) s += utf8(0x4E00 + pick(r, 0x5000)).substr(0, 1 + pick(r, 2));  // cut
  return s;
}

// Every policy for illegal and non-identical input, the hexadecimal texts
// of characters of up to four bytes included.
uint32_t random_flags(rng &r) {
  static const uint32_t choices[] = {
      0,
      SKIP_NUL,
      ILLEGAL_DISCARD,
      ILLEGAL_REPLACE_CHARS,
      ILLEGAL_REPLACE_HEX,
      NON_ID_DISCARD,
      NON_ID_REPLACE_HEX,
      ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX,
      NON_ID_TRANSLITERATE,
      NON_ID_TRANSLITERATE | NON_ID_DISCARD | SKIP_NUL,
      ILLEGAL_REPLACE_CHARS | NON_ID_DISCARD,
      ILLEGAL_RESTORE_HEX,
      ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX | NON_ID_DISCARD,
      ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX | ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX};
  return choices[pick(r, std::size(choices))];
}

// Every odd sequence inserted at every byte of the first blocks of clean
// text (inside characters too), and the input cut inside a three-byte
// character after every place.
TEST_P(Utf8ToBigRun, OddInputAtEveryPlaceGoesToTheCharacterLoop) {
  const bound_loop::loop_sides sides = bound_loop::utf8_to_big5p_sides(GetParam());
  rng r(7);
  const std::string text = clean_text(r, 400);
  int failures = 0;
  for (const std::string &o : ODD) {
    for (size_t at = 0; at < 200 && failures < 5; ++at) {
      for (uint32_t flags : {0u, ILLEGAL_REPLACE_CHARS | NON_ID_DISCARD}) {
        std::string input = text;
        input.insert(at, o);
        std::string why;
        if (!bound_loop::same_first_call(sides, input, input.size() + 32, flags, flags != 0,
                                         &why)) {
          ++failures;
          ADD_FAILURE() << why;
        }
      }
    }
  }
  for (size_t cut = 0; cut < 200 && failures < 5; ++cut) {
    for (const char *tail : {"\xE4", "\xE4\xB8"}) {
      const std::string input = text.substr(0, cut) + tail;
      std::string why;
      if (!bound_loop::same_first_call(sides, input, input.size(), 0, cut % 2 == 0, &why)) {
        ++failures;
        ADD_FAILURE() << why;
      }
    }
  }
}

// Long runs of clean text go through the blocks a chunk of several blocks
// at a time, with fewer blocks in the first chunks of a call: an odd
// sequence at every byte of the first 48 blocks (a character without a
// code, an overlong form, ill-formed input, each in turn), and output room
// ending at every byte of their output, must still give what the character
// loop gives.
TEST_P(Utf8ToBigRun, OddInputAndRoomEndsAnywhereInLongRuns) {
  const bound_loop::loop_sides sides = bound_loop::utf8_to_big5p_sides(GetParam());
  rng r(13);
  const std::string text = clean_text(r, 48 * 64 + 40);
  int failures = 0;
  for (size_t at = 0; at < 48 * 64 && failures < 5; ++at) {
    std::string input = text;
    input.insert(at, ODD[at % std::size(ODD)]);
    std::string why;
    if (!bound_loop::same_first_call(sides, input, input.size() + 32, 0, at % 2 == 0, &why)) {
      ++failures;
      ADD_FAILURE() << "odd input at " << at << ": " << why.substr(0, 400);
    }
  }
  for (size_t room = 0; room <= text.size() && failures < 5; ++room) {
    std::string why;
    if (!bound_loop::same_first_call(sides, text, room, 0, false, &why)) {
      ++failures;
      ADD_FAILURE() << "room " << room << ": " << why.substr(0, 400);
    }
  }
}

// Input cut at every byte of a few blocks (inside characters too) and
// output room of every size up to what the whole text needs.
// Every code point of three bytes (U+0800-U+FFFF, surrogates and those
// without a code included), the characters packed together and with ASCII
// between them in runs of every length up to 17, so that each goes through
// the block path at every place of a block; a character the run does not
// write goes to the character loop, which discards it or replaces it.
TEST_P(Utf8ToBigRun, EveryThreeByteCodePointAtEveryPlaceOfABlock) {
  const bound_loop::loop_sides sides = bound_loop::utf8_to_big5p_sides(GetParam());
  int failures = 0;
  for (size_t ascii_every = 0; ascii_every <= 17 && failures < 5; ++ascii_every) {
    std::string input(ascii_every % 5, 'a');
    for (uint32_t cp = 0x800; cp <= 0xFFFF; ++cp) {
      input += byte(0xE0 | (cp >> 12));
      input += byte(0x80 | ((cp >> 6) & 0x3F));
      input += byte(0x80 | (cp & 0x3F));
      if (ascii_every != 0 && cp % 3 == 0) input.append(cp % ascii_every + 1, 'x');
    }
    std::string why;
    if (!bound_loop::same_first_call(sides, input, input.size() + 32,
                                     ILLEGAL_REPLACE_CHARS | NON_ID_DISCARD, true, &why)) {
      ++failures;
      ADD_FAILURE() << "ASCII runs up to " << ascii_every << ": " << why.substr(0, 400);
    }
  }
}

TEST_P(Utf8ToBigRun, EveryInputCutAndEveryOutputRoom) {
  rng r(11);
  bound_loop::expect_same_at_every_cut_and_room(bound_loop::utf8_to_big5p_sides(GetParam()),
                                                clean_text(r, 200), 1);
}

TEST_P(Utf8ToBigRun, GivesWhatThePlainLoopGivesAtEveryCall) {
  // Half the cases run the loop as a one-shot conversion does. After an
  // illegal sequence the caller steps over one byte, or two (into the
  // middle of what follows).
  bound_loop::expect_same_calls_for_seeds(
      bound_loop::utf8_to_big5p_sides(GetParam()), random_input, random_flags,
      [](uint64_t seed) -> size_t { return seed % 3 == 0 ? 2 : 1; });
}

INSTANTIATE_TEST_SUITE_P(Levels, Utf8ToBigRun, bound_loop::every_level(), bound_loop::level_name);

}  // namespace
