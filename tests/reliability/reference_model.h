// An independent model of what one conversion call should do, through any of
// the four modules, built from the mapping data (data/big5plus.tsv, read at
// run time), the BIG5+ byte classes, the UCS-2 code-unit classes, the
// well-formed UTF-8 byte sequences (the Unicode Standard's Table 3-7) and
// the compatibility decompositions of Python's unicodedata (written by
// compat_decompositions.py at build time). It shares no code with the
// module: the tests compare the loaded modules against it.
#ifndef TESTS_RELIABILITY_REFERENCE_MODEL_H
#define TESTS_RELIABILITY_REFERENCE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/conversion.h"

namespace big5p_reference {

inline constexpr uint32_t SKIP_NUL = 0x0001;
inline constexpr uint32_t REPLACE_CHARS = 0x0002;
inline constexpr uint32_t DISCARD = 0x0100;
inline constexpr uint32_t REPLACE_HEX = 0x0200;
inline constexpr uint32_t RESTORE_IL = 0x0400;
inline constexpr uint32_t NON_ID_DISCARD = 0x0800;
inline constexpr uint32_t NON_ID_REPLACE_HEX = 0x1000;
inline constexpr uint32_t RESTORE_NI = 0x2000;
inline constexpr uint32_t TRANSLITERATE = 0x4000;

// A module, by what it converts: forward and reverse are the UCS-2BE pairs.
enum class direction {
  forward,        // BIG5+ to UCS-2BE
  reverse,        // UCS-2BE to BIG5+
  big5p_to_utf8,  // BIG5+ to UTF-8
  utf8_to_big5p,  // UTF-8 to BIG5+
};
inline constexpr direction EVERY_MODULE[] = {direction::forward, direction::reverse,
                                             direction::big5p_to_utf8, direction::utf8_to_big5p};
// Whether the module reads BIG5+ (else it writes BIG5+).
inline bool reads_big5p(direction d) {
  return d == direction::forward || d == direction::big5p_to_utf8;
}
// Whether the module's other encoding is UTF-8 (else UCS-2BE).
inline bool uses_utf8(direction d) {
  return d == direction::big5p_to_utf8 || d == direction::utf8_to_big5p;
}
// The module that converts the other way.
inline direction opposite(direction d) {
  switch (d) {
    case direction::forward:
      return direction::reverse;
    case direction::reverse:
      return direction::forward;
    case direction::big5p_to_utf8:
      return direction::utf8_to_big5p;
    case direction::utf8_to_big5p:
      break;
  }
  return direction::big5p_to_utf8;
}
// A name for test names and messages: "forward", "reverse", "big5p_utf8",
// "utf8_big5p".
inline const char *name_of(direction d) {
  switch (d) {
    case direction::forward:
      return "forward";
    case direction::reverse:
      return "reverse";
    case direction::big5p_to_utf8:
      return "big5p_utf8";
    case direction::utf8_to_big5p:
      break;
  }
  return "utf8_big5p";
}
inline void PrintTo(direction d, std::ostream *os) { *os << name_of(d); }

// The code point of every double-byte code (lead * 256 + trail), from the
// TSV named by the BIG5P_TSV_PATH compile definition. Loaded once.
uint32_t code_point_of(uint32_t code);
// The BIG5+ code that writes a code point: itself below 0x80, else the
// double-byte code of the TSV (for the ten code points with two codes, the
// one common Big5 codecs write); none for U+FFFD and anything not in it.
std::optional<uint32_t> big5p_code_of(uint32_t code_point);
// Code points of every double-byte code that has a character, once each.
std::vector<uint32_t> writable_code_points();
// The UTF-8 bytes of a Unicode scalar value.
std::string utf8(uint32_t code_point);
// The length of the well-formed UTF-8 sequence at pos, or 0 when there is
// none; *subpart is then the length of the maximal subpart there (the
// longest prefix of a well-formed sequence, at least 1) and *at_end whether
// that subpart reaches the end of the input as a proper prefix.
size_t utf8_sequence(const std::string &in, size_t pos, size_t *subpart, bool *at_end);

// One step of a conversion: the input bytes it consumes and the output bytes
// it writes, which the module must write or roll back as a whole.
struct step {
  size_t in_len;
  std::string out;
  bool non_identical = false;  // a character the to-encoding cannot write
};

// Everything a conversion call with unlimited room does to an input.
struct expected_conversion {
  std::vector<step> steps;
  // How the steps end: 0 after the whole input (or, one-shot, at a NUL),
  // else EILSEQ or EINVAL at the first byte after the steps.
  int stop_error = 0;
  // Text that restoration holds when the input ends inside a possible
  // IL--/NI-- string (the last step then consumes the string's characters
  // and writes nothing; an incomplete character after them stays unconsumed
  // with EINVAL); a flushing reset writes it.
  std::string held;
};

// The conversion of input by a handle whose conv_flags are flags; one_shot
// applies the rules of a one-shot conversion (NUL ends the input unless
// SKIP_NUL; an incomplete final character meets the illegal-input policy).
expected_conversion expect(direction d, const std::string &input, uint32_t flags, bool one_shot);
// The same, BIG5+ to UCS-2BE.
expected_conversion expect(const std::string &input, uint32_t flags, bool one_shot);

// What a single call with room bytes of output space gives.
struct expected_call {
  bool failed;
  int error;  // when failed: E2BIG, EILSEQ or EINVAL
  std::string written;
  size_t consumed;
  bool holds;    // the held text of the conversion is held after the call
  size_t count;  // non-identical characters among the consumed ones
};
expected_call expect_call(const expected_conversion &conversion, size_t input_size, size_t room);

// All output of a conversion with unlimited room, held text included (what
// one call and a flushing reset write).
std::string full_output(const expected_conversion &conversion);

// UCS-2BE of an ASCII text.
using big5p_test::ucs2be;
// "41 A4 40" style hex of bytes, for messages.
inline std::string hex(const std::string &bytes) { return big5p_test::to_hex(bytes); }

}  // namespace big5p_reference

#endif
