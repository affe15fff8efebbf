// The portable unit-at-a-time conversion of a stretch of UCS-2BE into BIG5+:
// every level's path for what its blocks do not take, and the whole
// conversion where no block level applies.
#ifndef MODULES_UCS2BE_BIG5P_SCALAR_H
#define MODULES_UCS2BE_BIG5P_SCALAR_H

#include <cstddef>
#include <cstdint>

#include "encodings/unicode_big5p_tab.h"

namespace ucs2be_big5p {
namespace {

// The code unit at p, high byte first.
inline uint32_t unit_at(const unsigned char *p) { return (uint32_t{p[0]} << 8) | p[1]; }

// Whether a code unit is written as two bytes: 1 for 0080-FFFF, else 0,
// computed without a branch.
inline uint32_t is_pair_unit(uint32_t unit) { return (0x7Fu - unit) >> 31; }

// The BIG5+ code of a code unit, as ucs4_to_big5p_inc gives it (a unit
// below 0x80 is its own code), or 0 when the run does not write it: NUL,
// and every unit without a code (U+FFFD, surrogates, FFFE and FFFF among
// them, none of which the reverse table holds). The table has no code for
// a unit below 0x80, so the unit itself is merged in without a branch.
inline uint32_t code_of(uint32_t unit) {
  const uint32_t code = unicode_big5p_pages[unicode_big5p_page_of[unit >> 8]][unit & 0xFF];
  return code | (unit & (is_pair_unit(unit) - 1));
}

// Converts n whole units from p. The output has room for two bytes per
// unit. Returns false at the first unit the run does not handle, with the
// cursors before it.
//
// Branch-free per character (text switches between ASCII and two-byte
// characters every few characters): a one-byte code is written as its byte
// twice at o, a two-byte code as the trail byte at o + 1 and the lead byte
// at o; nothing is written past the character.
inline bool convert_units(const unsigned char *&p_cursor, unsigned char *&o_cursor, size_t n) {
  // Local cursors: a store of output bytes could otherwise alias the
  // caller's cursors and force them back to memory at every character.
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  const unsigned char *const lim = p + 2 * n;
  bool whole = true;
  while (p < lim) {
    const uint32_t unit = unit_at(p);
    const uint32_t code = code_of(unit);
    if (code == 0) {
      whole = false;
      break;
    }
    const uint32_t pair = is_pair_unit(unit);
    const size_t length = 1 + pair;
    o[length - 1] = static_cast<unsigned char>(code);
    o[0] = static_cast<unsigned char>(code >> (pair << 3));
    o += length;
    p += 2;
  }
  p_cursor = p;
  o_cursor = o;
  return whole;
}

// Converts the units that surely fit in the room, up to the end of the
// input's whole units or of max_units units (whichever comes first); what
// is left for a room of one byte goes to the caller's loop. Returns false
// at a unit it does not handle.
inline bool convert_scalar(const unsigned char *&p, const unsigned char *end, unsigned char *&o,
                           const unsigned char *o_end, size_t max_units) {
  for (;;) {
    size_t n = static_cast<size_t>(o_end - o) / 2;
    const size_t units = static_cast<size_t>(end - p) / 2;
    if (n > units) n = units;
    if (n > max_units) n = max_units;
    if (n == 0) return true;
    if (!convert_units(p, o, n)) return false;
    max_units -= n;
  }
}

}  // namespace
}  // namespace ucs2be_big5p

#endif
