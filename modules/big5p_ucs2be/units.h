// UCS-2BE code units of BIG5+ characters, as 16-bit values whose bytes in
// memory are the unit's high byte then its low byte, so that one 16-bit
// store writes a whole character.
#ifndef MODULES_BIG5P_UCS2BE_UNITS_H
#define MODULES_BIG5P_UCS2BE_UNITS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "encodings/big5p_ucs2be_tab.h"

namespace big5p_ucs2be {
namespace {

inline uint16_t big_endian_unit(uint32_t code) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap16(static_cast<uint16_t>(code));
#else
  return static_cast<uint16_t>(code);
#endif
}

// The cell of the dense table for a first byte b0 >= 0x80 and the byte b1
// after it: the pair's unit, or BIG5P_UCS2BE_NONE when b0 b1 is no lead and
// trail byte (big5p_ucs2be_tab.h). The cell is the only check a pair needs.
inline uint16_t pair_cell(unsigned b0, unsigned b1) {
  return big5p_ucs2be_tab[((b0 - 0x80) << 8) | b1];
}

// pair_cell of the two bytes at pair (the first >= 0x80), read with one
// 16-bit load: the bytes in memory order are the cell's index plus 0x8000.
inline uint16_t pair_cell_at(const unsigned char *pair) {
  uint16_t bytes;
  std::memcpy(&bytes, pair, sizeof bytes);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  bytes = __builtin_bswap16(bytes);
#endif
  return big5p_ucs2be_tab[size_t{bytes} - 0x8000];
}

inline uint16_t ascii_unit(unsigned b) { return big_endian_unit(b); }

inline void store_unit(unsigned char *o, uint16_t unit) { std::memcpy(o, &unit, sizeof unit); }

// A unit as above, with its bytes swapped when LittleEndian: low byte first
// in memory.
template <bool LittleEndian>
inline uint16_t in_order(uint16_t unit) {
  if constexpr (LittleEndian) return static_cast<uint16_t>((unit << 8) | (unit >> 8));
  return unit;
}

}  // namespace
}  // namespace big5p_ucs2be

#endif
