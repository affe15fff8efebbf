// The cells of the BIG5+ to UTF-8 table (cells_tab.h, generated): for any
// two bytes b0 >= 0x80 and b1, big5p_utf8_tab[(b0 - 0x80) * 256 + b1] is
//  - BIG5P_UTF8_NONE (zero) when b0 is no lead byte (0x80, 0xFF) or b1 no
//    trail byte (below 0x40, or 0xFF): the pair is no character; or
//  - the character's UTF-8 in four bytes of memory: the first two bytes of
//    the character, its last byte, and its length (2 or 3). A character of
//    three bytes is its bytes as they stand; one of two bytes has its second
//    byte twice. So a writer may store the first two bytes and then the
//    third at the character's last place (exactly the character), or all
//    four bytes when it has room for them and overwrites the fourth later.
// Every pair of a lead and a trail byte is a character (U+FFFD for the codes
// without one), every one in the basic plane at U+0080 or above; the
// generator refuses data that breaks this.
#ifndef MODULES_BIG5P_UTF8_CELLS_H
#define MODULES_BIG5P_UTF8_CELLS_H

#include <bit>
#include <cstddef>
#include <cstdint>

inline constexpr size_t BIG5P_UTF8_CELLS = 0x8000;
inline constexpr uint32_t BIG5P_UTF8_NONE = 0;

// The cell of a code point from U+0080 to U+FFFF.
constexpr uint32_t big5p_utf8_cell(uint32_t code_point) {
  uint32_t first = 0, second = 0, last = 0, length = 0;
  if (code_point < 0x800) {
    first = 0xC0 | (code_point >> 6);
    second = 0x80 | (code_point & 0x3F);
    last = second;
    length = 2;
  } else {
    first = 0xE0 | (code_point >> 12);
    second = 0x80 | ((code_point >> 6) & 0x3F);
    last = 0x80 | (code_point & 0x3F);
    length = 3;
  }
  if constexpr (std::endian::native == std::endian::big)
    return first << 24 | second << 16 | last << 8 | length;
  return first | second << 8 | last << 16 | length << 24;
}

#endif
