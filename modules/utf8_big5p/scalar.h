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

// The code of the character at p, which starts with a byte >= 0x80, given
// that p[0], p[1] and p[2] may be read, or 0 when the run does not write
// it. The run writes the well-formed three-byte characters (U+0800-U+FFFF)
// whose code point has a BIG5+ code; surrogates, U+FFFD and the
// noncharacters have none. Everything else gives 0 too: a continuation
// byte, the lead of a sequence of two or four bytes, an overlong form, a
// lead without its continuation bytes.
inline uint32_t code3_at(const unsigned char *p) {
  const uint32_t b0 = p[0];
  const uint32_t b1 = p[1];
  const uint32_t b2 = p[2];
  const uint32_t code_point = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
  const bool three =
      (b0 & 0xF0) == 0xE0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && code_point >= 0x800;
  const uint32_t code = big5p_codec::unicode_to_big5p(code_point);
  return three ? code : 0;
}

// Converts characters from p while each of them starts before lim, lim
// being at most end - 2 so that the three bytes code3_at reads are there;
// the caller gives the room for one output byte per input byte and one
// more. Returns false at the first character the run does not handle: NUL
// or one code3_at gives no code for. (A branch between ASCII and three-byte
// characters: it costs a misprediction where text switches between them,
// but lets the processor run ahead of the loads that find each character's
// length, which a loop without it waits for at every character.)
inline bool convert_stretch(const unsigned char *&p_cursor, const unsigned char *lim,
                            unsigned char *&o_cursor) {
  // Local cursors: a store of output bytes could otherwise alias the
  // caller's cursors and force them back to memory at every character.
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  bool whole = true;
  while (p < lim) {
    const uint32_t b0 = p[0];
    if (b0 < 0x80) {
      if (b0 == 0) {
        whole = false;
        break;
      }
      *o++ = static_cast<unsigned char>(b0);
      p += 1;
      continue;
    }
    const uint32_t code = code3_at(p);
    if (code == 0) {
      whole = false;
      break;
    }
    o[0] = static_cast<unsigned char>(code >> 8);
    o[1] = static_cast<unsigned char>(code);
    o += 2;
    p += 3;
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
