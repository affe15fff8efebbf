// The portable character-at-a-time conversion of a stretch of BIG5+ into
// UTF-8: every level's path for what its blocks do not take, and the whole
// conversion where no block level applies.
#ifndef MODULES_BIG5P_UTF8_SCALAR_H
#define MODULES_BIG5P_UTF8_SCALAR_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modules/big5p_utf8/cells_tab.h"

namespace big5p_utf8 {
namespace {

// The cell of a first byte b0 >= 0x80 and the byte after it: the pair's
// UTF-8, or BIG5P_UTF8_NONE when b0 b1 is no lead and trail byte
// (cells.h). The cell is the only check a pair needs.
inline uint32_t pair_cell(unsigned b0, unsigned b1) {
  return big5p_utf8_tab[((b0 - 0x80) << 8) | b1];
}

// The bytes of a cell in memory order: first, second, last, length.
struct cell_bytes {
  unsigned char b[4];
};

inline cell_bytes bytes_of(uint32_t cell) {
  cell_bytes c;
  std::memcpy(c.b, &cell, sizeof cell);
  return c;
}

// Writes a pair's character, exactly its bytes; returns its length.
inline size_t store_cell_exact(unsigned char *o, uint32_t cell) {
  const cell_bytes c = bytes_of(cell);
  const size_t length = c.b[3];
  o[0] = c.b[0];
  o[1] = c.b[1];
  o[length - 1] = c.b[2];
  return length;
}

// Writes a pair's character as all four bytes of its cell, one past the
// character when it is three bytes long, two when it is two: for a writer
// that has room for them and writes or restores them later. Returns its
// length.
inline size_t store_cell_wide(unsigned char *o, uint32_t cell) {
  std::memcpy(o, &cell, sizeof cell);
  return bytes_of(cell).b[3];
}

// Converts characters from p while each of them starts before lim, lim
// being at most end - 1 so that every lead byte has a byte after it; the
// caller gives the room for three output bytes per two input bytes and a
// pair that starts at lim - 1. Returns false at the first character the run
// does not handle (NUL, illegal bytes, a pair that is no character).
inline bool convert_stretch(const unsigned char *&p_cursor, const unsigned char *lim,
                            unsigned char *&o_cursor) {
  // Local cursors: a store of output bytes could otherwise alias the
  // caller's cursors and force them back to memory at every character.
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  bool whole = true;
  while (p < lim) {
    const unsigned b0 = p[0];
    if (b0 < 0x80) {
      if (b0 == 0) {
        whole = false;
        break;
      }
      *o++ = static_cast<unsigned char>(b0);
      p += 1;
    } else {
      const uint32_t cell = pair_cell(b0, p[1]);
      if (cell == BIG5P_UTF8_NONE) {
        whole = false;
        break;
      }
      o += store_cell_exact(o, cell);
      p += 2;
    }
  }
  p_cursor = p;
  o_cursor = o;
  return whole;
}

// Converts the characters that surely fit in the room, one at a time, up to
// the end of the input or of max_in bytes from p (whichever comes first);
// what is left for a room too small for that goes to the caller's loop.
// Returns false at a character it does not handle, a lead byte at the end
// of the input included.
inline bool convert_scalar(const unsigned char *&p, const unsigned char *end, unsigned char *&o,
                           const unsigned char *o_end, size_t max_in) {
  for (;;) {
    // Characters that start in a stretch of n bytes write at most 3 bytes
    // for every two of them, rounded up: 3 (n + 1) / 2 <= room.
    const size_t room = static_cast<size_t>(o_end - o);
    size_t stretch = room >= 3 ? 2 * room / 3 - 1 : 0;
    if (stretch > static_cast<size_t>(end - p)) stretch = static_cast<size_t>(end - p);
    if (stretch > max_in) stretch = max_in;
    if (stretch == 0) return true;
    // Every character of the stretch but one that starts at the last input
    // byte has its second byte in the input.
    const unsigned char *lim = p + stretch;
    const bool reaches_end = lim == end;
    if (reaches_end) --lim;
    const unsigned char *const start = p;
    if (!convert_stretch(p, lim, o)) return false;
    if (reaches_end && p == lim) {
      const unsigned b0 = *p;
      if (b0 == 0 || b0 >= 0x80) return false;
      *o++ = static_cast<unsigned char>(b0);
      ++p;
    }
    const size_t taken = static_cast<size_t>(p - start);
    max_in -= taken < max_in ? taken : max_in;
  }
}

}  // namespace
}  // namespace big5p_utf8

#endif
