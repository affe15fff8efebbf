// UCS-2BE code units of BIG5+ characters, as 16-bit values whose bytes in
// memory are the unit's high byte then its low byte, so that one 16-bit
// store writes a whole character.
#ifndef MODULES_BIG5P_UCS2BE_UNITS_H
#define MODULES_BIG5P_UCS2BE_UNITS_H

#include <cstdint>
#include <cstring>

#include "encodings/big5p_unicode_tab.h"

namespace big5p_ucs2be {
namespace {

inline uint16_t big_endian_unit(uint32_t code) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap16(static_cast<uint16_t>(code));
#else
  return static_cast<uint16_t>(code);
#endif
}

// Whether b0 b1 is a two-byte character: a lead and a trail byte, one test.
inline bool is_pair(unsigned b0, unsigned b1) {
  return ((b0 - BIG5P_LEAD_FIRST) <= (BIG5P_LEAD_LAST - BIG5P_LEAD_FIRST)) &
         ((b1 - BIG5P_TRAIL_FIRST) <= (BIG5P_TRAIL_LAST - BIG5P_TRAIL_FIRST));
}

// The unit of a pair that is_pair accepts. The table is the complete grid of
// lead by trail bytes and every value in it is a UCS-2 code (no surrogate,
// below U+FFFE; tests/table/table_invariants_test.cpp proves both over the
// grid), so neither the row's key nor the code's range needs a check here.
inline uint16_t pair_unit(unsigned b0, unsigned b1) {
  const uint32_t row = (b0 - BIG5P_LEAD_FIRST) * BIG5P_TRAILS_PER_LEAD + (b1 - BIG5P_TRAIL_FIRST);
  return big_endian_unit(big5p_unicode_tab[row].ucs4);
}

inline uint16_t ascii_unit(unsigned b) { return big_endian_unit(b); }

inline void store_unit(unsigned char *o, uint16_t unit) { std::memcpy(o, &unit, sizeof unit); }

}  // namespace
}  // namespace big5p_ucs2be

#endif
