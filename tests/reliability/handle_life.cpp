/*
 * Drives one handle through two conversions under different flags and then makes a one-shot call,
 * with the open call, the flags and the flush chosen from i. Conversion results are ignored
 * because the callers look at leftover allocations, not at output; only a failed open is reported.
 */
#include "tests/reliability/handle_life.h"

#include <string>

#include "generic_iconv/generic_iconv.h"

namespace big5p_reliability {

namespace {

using big5p_reference::direction;

// Ordinary and illegal characters, an unwritable one for BIG5+, a restored
// string and the start of one that is held at the end.
std::string life_input(direction d) {
  if (big5p_reference::reads_big5p(d)) return "A\xA4\x40\x80\xA4\x0AIL--41NI-";
  // ED A0 80 is the surrogate D800 put into UTF-8 form, so this input and the UCS-2BE one below
  // carry the same characters.
  if (d == direction::utf8_to_big5p) return "A\xE4\xB8\x80\xED\xA0\x80\xC3\xA9IL--41NI-";
  return big5p_test::from_hex("0041 4E00 D800 00E9 0049 004C 002D 002D 0034 0031 004E 0049 002D");
}

// A one-shot input that ends inside a character.
std::string one_shot_input(direction d) {
  // The explicit length keeps the bytes after the embedded NUL, which would otherwise end the
  // string.
  if (big5p_reference::reads_big5p(d)) return std::string("A\0\xA4", 3);
  if (d == direction::utf8_to_big5p) return std::string("A\0\xF0\x9F\x98", 5);
  return big5p_test::from_hex("0041 0000 4E");
}

// Takes input and room by value, so the call can move its pointers and counts while the caller's
// text and buffer size stay as they were.
void convert(const big5p_test::entry_points &ep, void *cd, std::string input, char *output,
             size_t room) {
  char *in = input.data();
  size_t in_left = input.size();
  ep.iconv(cd, &in, &in_left, &output, &room);
}

}  // namespace

bool live_one_handle(const big5p_test::entry_points &ep, direction d, long i) {
  // Odd i opens without flags; i = 2 takes the replace and restore pair, i = 4 the discard pair.
  // With the flush on multiples of 3, the pattern repeats every 12 lives.
  void *cd = i % 2 ? ep.open()
                   : ep.open_attr(static_cast<int>(i % 4 ? ILLEGAL_REPLACE_HEX | ILLEGAL_RESTORE_HEX
                                                         : ILLEGAL_DISCARD | NON_ID_REPLACE_HEX),
                                  nullptr);
  if (cd == reinterpret_cast<void *>(-1)) return false;
  char output[128];
  convert(ep, cd, life_input(d), output, sizeof(output));
  ep.iconv(cd, nullptr, nullptr, nullptr, nullptr);
  int flags = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX | ILLEGAL_REPLACE_CHARS;
  ep.iconvctl(cd, CTL_SET_FLAGS, &flags);
  convert(ep, cd, life_input(d), output, sizeof(output));
  if (i % 3 == 0) {
    char *out = output;
    size_t room = sizeof(output);
    ep.iconv(cd, nullptr, nullptr, &out, &room);
  }
  ep.close(cd);  // sometimes with NI- still held

  std::string one_shot = one_shot_input(d);
  size_t in_left = one_shot.size();
  size_t room = sizeof(output);
  ep.iconvstr(one_shot.data(), &in_left, output, &room, static_cast<int>(i % 4));
  return true;
}

}  // namespace big5p_reliability
