// An independent model of what one conversion call should do, in either
// direction, built from the mapping data (data/big5plus.tsv, read at run
// time), the BIG5+ byte classes, the UCS-2 code-unit classes and the
// compatibility decompositions of Python's unicodedata (written by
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

enum class direction {
  forward,  // BIG5+ to UCS-2BE
  reverse,  // UCS-2BE to BIG5+
};
inline void PrintTo(direction d, std::ostream *os) {
  *os << (d == direction::forward ? "forward" : "reverse");
}

// The code point of every double-byte code (lead * 256 + trail), from the
// TSV named by the BIG5P_TSV_PATH compile definition. Loaded once.
uint32_t code_point_of(uint32_t code);
// The BIG5+ code that writes a code point: itself below 0x80, else the
// double-byte code of the TSV (for the ten code points with two codes, the
// one common Big5 codecs write); none for U+FFFD and anything not in it.
std::optional<uint32_t> big5p_code_of(uint32_t code_point);
// Code points of every double-byte code that has a character, once each.
std::vector<uint32_t> writable_code_points();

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
