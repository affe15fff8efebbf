// The Unicode to BIG5+ mapping: the reverse of big5p_unicode_tab, and the
// index that the writer looks code points up in.
//
// unicode_big5p_tab holds one row for every code point that the forward table
// gives a code, U+FFFD excepted, in ascending order of the code point. A code
// point that two codes decode to has the row of the code common Big5 codecs
// write. Every code point is in the basic plane and above U+007F (ASCII is
// written as itself, without the table), and every code is a two-byte code,
// 0x8140 or more, so 0 never is one.
//
// The index is the same rows in pages of 256 code points:
// unicode_big5p_pages[unicode_big5p_page_of[cp >> 8]][cp & 0xFF] is the code
// of the code point cp (below 0x10000), or 0 when it has none. Page 0 is all
// zeros and stands for every block of code points without a code.
#ifndef ENCODINGS_UNICODE_BIG5P_TAB_H
#define ENCODINGS_UNICODE_BIG5P_TAB_H

#include <cstddef>
#include <cstdint>

struct unicode_big5p_entry {
  uint16_t unicode;  // the code point
  uint16_t big5p;    // lead byte * 256 + trail byte
};

inline constexpr size_t UNICODE_BIG5P_TAB_ROWS = 21573;
inline constexpr size_t UNICODE_BIG5P_PAGES = 99;

extern const unicode_big5p_entry unicode_big5p_tab[UNICODE_BIG5P_TAB_ROWS];
extern const uint8_t unicode_big5p_page_of[256];
extern const uint16_t unicode_big5p_pages[UNICODE_BIG5P_PAGES][256];

#endif
