// The portable character-at-a-time conversion of a stretch of UTF-8 into
// BIG5+: every level's path for what its blocks do not take, and the whole
// conversion where no block level applies.
#ifndef MODULES_UTF8_BIG5P_SCALAR_H
#define MODULES_UTF8_BIG5P_SCALAR_H

#include <cstddef>
#include <cstdint>

#include "encodings/BIG5+_ops.h"

namespace utf8_big5p {
namespace {

// The character at p, given that p[0], p[1] and p[2] may be read: its BIG5+
// code (an ASCII byte is its own code) and its length in input bytes and in
// output bytes, or code 0 when the run does not write it. The run writes
// ASCII but NUL and the well-formed three-byte characters (U+0800-U+FFFF)
// whose code point has a BIG5+ code; surrogates, U+FFFD and the
// noncharacters have none. Everything else gives 0 too: a continuation
// byte, the lead of a sequence of two or four bytes, an overlong form, a
// lead without its continuation bytes.
//
// Without a branch between ASCII and three-byte characters (text switches
// between them every few characters): both readings are made, and the one
// the first byte asks for is taken.
struct char_code {
  uint32_t code;
  uint32_t in_length;
  uint32_t out_length;
};

inline char_code code_at(const unsigned char *p) {
  const uint32_t b0 = p[0];
  const uint32_t b1 = p[1];
  const uint32_t b2 = p[2];
  const uint32_t code_point = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
  const bool three =
      (b0 & 0xF0) == 0xE0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && code_point >= 0x800;
  const uint32_t code3 = big5p_codec::unicode_to_big5p(code_point);
  const uint32_t ascii = b0 < 0x80;
  const uint32_t code = ascii != 0 ? b0 : three ? code3 : 0;
  return {code, 3 - 2 * ascii, 2 - ascii};
}

// Converts characters from p while each of them starts before lim, lim
// being at most end - 2 so that the three bytes code_at reads are there;
// the caller gives the room for one output byte per input byte and one
// more. Returns false at the first character the run does not handle.
//
// A one-byte code is written as its byte twice at o, a two-byte code as the
// trail byte at o + 1 and the lead byte at o; nothing is written past the
// character.
inline bool convert_stretch(const unsigned char *&p_cursor, const unsigned char *lim,
                            unsigned char *&o_cursor) {
  // Local cursors: a store of output bytes could otherwise alias the
  // caller's cursors and force them back to memory at every character.
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  bool whole = true;
  while (p < lim) {
    const char_code c = code_at(p);
    if (c.code == 0) {
      whole = false;
      break;
    }
    o[c.out_length - 1] = static_cast<unsigned char>(c.code);
    o[0] = static_cast<unsigned char>(c.code >> ((c.out_length - 1) << 3));
    o += c.out_length;
    p += c.in_length;
  }
  p_cursor = p;
  o_cursor = o;
  return whole;
}

// Converts the characters that surely fit in the room, up to the end of the
// input or of max_in bytes from p (whichever comes first); what is left for
// a room too small for that goes to the caller's loop. Returns false at a
// character it does not handle, one that the input ends inside included.
inline bool convert_scalar(const unsigned char *&p, const unsigned char *end, unsigned char *&o,
                           const unsigned char *o_end, size_t max_in) {
  for (;;) {
    // Characters that start in a stretch of n bytes take at most n + 2
    // input bytes and write at most n + 1 bytes.
    const size_t room = static_cast<size_t>(o_end - o);
    const size_t left = static_cast<size_t>(end - p);
    size_t stretch = room >= 1 ? room - 1 : 0;
    if (stretch > max_in) stretch = max_in;
    if (left < 3 || stretch == 0) break;
    if (stretch > left - 2) stretch = left - 2;
    const unsigned char *const start = p;
    if (!convert_stretch(p, p + stretch, o)) return false;
    const size_t taken = static_cast<size_t>(p - start);
    max_in -= taken < max_in ? taken : max_in;
  }
  // The last two bytes of the input, when the stretches got there: ASCII
  // is written, anything else (the start of a longer character) ends the
  // run.
  while (max_in > 0 && p < end && end - p < 3 && o < o_end) {
    const unsigned b0 = *p;
    if (b0 == 0 || b0 >= 0x80) return false;
    *o++ = static_cast<unsigned char>(b0);
    ++p;
    --max_in;
  }
  return true;
}

}  // namespace
}  // namespace utf8_big5p

#endif
