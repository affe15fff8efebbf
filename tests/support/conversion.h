// Test helpers: building byte strings, showing them as hex, and driving a
// module's entry points with chosen output room: those of a module linked
// statically into the test, or any other table of entry points (a loaded
// module).
#ifndef TESTS_SUPPORT_CONVERSION_H
#define TESTS_SUPPORT_CONVERSION_H

#include <cstddef>
#include <string>

#include "tests/support/entry_points.h"

namespace big5p_test {

// "41 A4 40" -> the three bytes; spaces are optional.
std::string from_hex(const std::string &hex);
// The bytes as upper-case hex pairs separated by spaces: "00 41 4E 00".
std::string to_hex(const std::string &bytes);
// UCS-2BE of an ASCII text: "IL--" -> "00 49 00 4C 00 2D 00 2D" as bytes.
std::string ucs2be(const std::string &ascii);

// What one _icv_iconv call did.
struct call_result {
  size_t result;        // the return value
  int error;            // errno after the call (0 when the call succeeded)
  std::string written;  // the bytes between the old and new output pointer
  size_t consumed;      // input bytes the call moved past
  size_t in_left;       // *inbytesleft after the call
  size_t out_left;      // *outbytesleft after the call
};

// One conversion call on cd (a handle of any pair) over input with room
// bytes of output space, through the engine's conversion call.
call_result convert(void *cd, const std::string &input, size_t room);
// One flushing reset on cd with room bytes of output space.
call_result flush(void *cd, size_t room);
// Opens a handle of the module linked into the test with flags, converts
// input with ample room, closes it (entry_points.cpp: tests that link a
// module).
call_result convert_once(int flags, const std::string &input);

// The same three through the given entry points.
call_result convert(const entry_points &ep, void *cd, const std::string &input, size_t room);
call_result flush(const entry_points &ep, void *cd, size_t room);
call_result convert_once(const entry_points &ep, int flags, const std::string &input);

}  // namespace big5p_test

#endif
