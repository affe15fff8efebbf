// Cases of an encoding's read_char: the bytes available to the reader and
// what it gives for them, checked in one loop for every reader.
#ifndef TESTS_MODULE_READ_CHAR_CASES_H
#define TESTS_MODULE_READ_CHAR_CASES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "tests/support/conversion.h"

namespace read_char_cases {

// Stands in the inc before the call: where the reader may store none, it
// must still be there afterwards.
inline constexpr uint32_t UNTOUCHED = 0xDEADBEEF;

struct read_case {
  const char *input;  // the bytes available to the reader, in hex
  int result;
  int error;     // _errno afterwards
  uint32_t inc;  // UNTOUCHED when none may be stored
};

// Each case read with desc's read_char on a zero-filled state.
inline void expect_read_cases(const encoding_desc &desc, std::span<const read_case> cases) {
  for (const read_case &c : cases) {
    SCOPED_TRACE(c.input);
    const std::string bytes = big5p_test::from_hex(c.input);
    generic_iconv_state st{};
    uint32_t inc = UNTOUCHED;
    const int result = desc.read_char(&st, reinterpret_cast<const unsigned char *>(bytes.data()),
                                      bytes.size(), &inc);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(st._errno, c.error);
    EXPECT_EQ(inc, c.inc);
  }
}

}  // namespace read_char_cases

#endif
