// The portable character-at-a-time conversion of a stretch of BIG5+ into
// UCS-2BE: every level's path for what its blocks do not take, and the
// whole conversion where no block level applies.
#ifndef MODULES_BIG5P_UCS2BE_SCALAR_H
#define MODULES_BIG5P_UCS2BE_SCALAR_H

#include <cstddef>

#include "modules/big5p_ucs2be/units.h"

namespace big5p_ucs2be {
namespace {

// Converts characters from p while each of them starts before lim, lim being
// at most end - 1 so that every lead byte has a byte after it; the caller
// gives the room for two output bytes per input byte. Returns false at the
// first character the run does not handle (NUL, illegal bytes, a pair that
// is no character).
//
// With LittleEndian the units are written low byte first (for the
// little-endian Unicode forms, modules/unicode_forms_run.h).
template <bool LittleEndian = false>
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
      store_unit(o, in_order<LittleEndian>(ascii_unit(b0)));
      p += 1;
    } else {
      const uint16_t cell = pair_cell(b0, p[1]);
      if (cell == BIG5P_UCS2BE_NONE) {
        whole = false;
        break;
      }
      store_unit(o, in_order<LittleEndian>(cell));
      p += 2;
    }
    o += 2;
  }
  p_cursor = p;
  o_cursor = o;
  return whole;
}

// Converts the characters that fit in the room, one at a time, up to the
// end of the input or of max_in bytes from p (whichever comes first).
// Returns false at a character it does not handle, a lead byte at the end
// of the input included.
template <bool LittleEndian = false>
inline bool convert_scalar(const unsigned char *&p, const unsigned char *end, unsigned char *&o,
                           const unsigned char *o_end, size_t max_in) {
  for (;;) {
    size_t stretch = static_cast<size_t>(o_end - o) / 2;
    if (stretch > static_cast<size_t>(end - p)) stretch = static_cast<size_t>(end - p);
    if (stretch > max_in) stretch = max_in;
    if (stretch == 0) return true;
    // Every character of the stretch but one that starts at the last input
    // byte has its second byte in the input.
    const unsigned char *lim = p + stretch;
    const bool reaches_end = lim == end;
    if (reaches_end) --lim;
    const unsigned char *const start = p;
    if (!convert_stretch<LittleEndian>(p, lim, o)) return false;
    if (reaches_end && p == lim) {
      const unsigned b0 = *p;
      if (b0 == 0 || b0 >= 0x80) return false;
      store_unit(o, in_order<LittleEndian>(ascii_unit(b0)));
      ++p;
      o += 2;
    }
    max_in -= static_cast<size_t>(p - start) < max_in ? static_cast<size_t>(p - start) : max_in;
  }
}

}  // namespace
}  // namespace big5p_ucs2be

#endif
