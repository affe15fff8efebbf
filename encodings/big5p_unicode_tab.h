// The BIG5+ to Unicode mapping table: one row for every lead byte 0x81-0xFE
// with every trail byte 0x40-0xFE, in ascending order of the code.
#ifndef ENCODINGS_BIG5P_UNICODE_TAB_H
#define ENCODINGS_BIG5P_UNICODE_TAB_H

#include <cstddef>
#include <cstdint>

struct big5p_unicode_entry {
  uint32_t big5p;  // lead byte * 256 + trail byte
  uint32_t ucs4;   // the character's code point
};

inline constexpr uint32_t BIG5P_LEAD_FIRST = 0x81;
inline constexpr uint32_t BIG5P_LEAD_LAST = 0xFE;
inline constexpr uint32_t BIG5P_TRAIL_FIRST = 0x40;
inline constexpr uint32_t BIG5P_TRAIL_LAST = 0xFE;
inline constexpr uint32_t BIG5P_TRAILS_PER_LEAD = BIG5P_TRAIL_LAST - BIG5P_TRAIL_FIRST + 1;
inline constexpr size_t BIG5P_UNICODE_TAB_ROWS =
    (BIG5P_LEAD_LAST - BIG5P_LEAD_FIRST + 1) * BIG5P_TRAILS_PER_LEAD;

extern const big5p_unicode_entry big5p_unicode_tab[BIG5P_UNICODE_TAB_ROWS];

#endif
