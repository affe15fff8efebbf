// The BIG5+ to UCS-2BE table: big5p_unicode_tab as a dense table that a
// conversion loop indexes directly, generated from the same data.
//
// big5p_ucs2be_tab[(b0 - 0x80) * 256 + b1] for any two bytes b0 >= 0x80 and
// b1 is either
//  - BIG5P_UCS2BE_NONE when b0 is no lead byte (0x80, 0xFF) or b1 no trail
//    byte (below 0x40, or 0xFF): the pair is no character; or
//  - the character's code point as its two UCS-2BE bytes, high byte first,
//    in memory order: copy the cell to the output as it stands (memcpy, one
//    16-bit store); big5p_ucs2be_code_point(cell) gives the code point.
// That is the only check a pair needs: every value of the table is a UCS-2
// character (U+FFFD included), none of them U+FFFF, so no cell of a character
// equals the sentinel and every one can be written to UCS-2BE unchecked
// (the generator refuses data that breaks this, and the table tests prove the
// table equal to big5p_unicode_tab over every two-byte value).
// The table is 64 KB, aligned to 64 bytes.
#ifndef ENCODINGS_BIG5P_UCS2BE_TAB_H
#define ENCODINGS_BIG5P_UCS2BE_TAB_H

#include <bit>
#include <cstddef>
#include <cstdint>

inline constexpr size_t BIG5P_UCS2BE_CELLS = 0x8000;
// Both bytes 0xFF: U+FFFF, which is no character, in either byte order.
inline constexpr uint16_t BIG5P_UCS2BE_NONE = 0xFFFF;

// The cell of a code point: its UCS-2BE bytes in memory order.
constexpr uint16_t big5p_ucs2be_cell(uint16_t code_point) {
  if constexpr (std::endian::native == std::endian::big) return code_point;
  return static_cast<uint16_t>((code_point >> 8) | (code_point << 8));
}

// The code point of a cell other than BIG5P_UCS2BE_NONE.
constexpr uint32_t big5p_ucs2be_code_point(uint16_t cell) { return big5p_ucs2be_cell(cell); }

alignas(64) extern const uint16_t big5p_ucs2be_tab[BIG5P_UCS2BE_CELLS];

#endif
