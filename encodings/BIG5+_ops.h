// The BIG5+ codec's operations. From-role: cutting input into characters,
// validating their bytes, and translating them to UCS-4 through the mapping
// table. To-role: translating code points to BIG5+ codes through the reverse
// table and writing them. They are the operations big5p_desc holds; they
// stand in this header, with the codec's record (ops), so that a pair can
// bind them at compile time (generic_iconv_pair.h). Everything else reaches
// them through big5p_desc, which is made from the record
// (encodings/descriptors.cpp).
// Each including source gets its own copy (unnamed namespace), compiled with
// the module's options.
#ifndef ENCODINGS_BIG5P_OPS_H
#define ENCODINGS_BIG5P_OPS_H

#include <cassert>
#include <cerrno>
#include <cstdint>

#include "encodings/big5p_ucs2be_tab.h"
#include "encodings/big5p_unicode_tab.h"
#include "encodings/codec_facts.h"
#include "encodings/encoding_common.h"
#include "encodings/unicode_big5p_tab.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"

// The codec's descriptor, made from its record (encodings/descriptors.cpp).
extern const encoding_desc big5p_desc;

namespace big5p_codec {
namespace {

// The high bit of a byte: a single-byte character is below it.
constexpr uint32_t MSB = 0x80;

inline bool is_lead_byte(unsigned b) { return b >= BIG5P_LEAD_FIRST && b <= BIG5P_LEAD_LAST; }
inline bool is_trail_byte(unsigned b) { return b >= BIG5P_TRAIL_FIRST && b <= BIG5P_TRAIL_LAST; }

inline int read_big5p_char(generic_iconv_state *st, const unsigned char *inbuf,
                           uint64_t inbytesleft, uint32_t *inc) {
  assert(st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
  const unsigned b0 = inbuf[0];
  if (b0 < MSB) {
    *inc = b0;
    return 1;
  }
  if (!is_lead_byte(b0)) {
    st->_errno = EILSEQ;
    return 1;
  }
  if (inbytesleft == 1) {
    st->_errno = EINVAL;
    return 0;
  }
  // A lead byte followed by a byte that cannot be a trail byte is one
  // illegal sequence of both bytes.
  const int ret_len = 2;
  if (!is_trail_byte(inbuf[1])) {
    st->_errno = EILSEQ;
    return ret_len;
  }
  assert(ret_len);
  mb_to_inc(inbuf, static_cast<size_t>(ret_len), inc);
  return ret_len;
}

// The code point of a two-byte code (lead * 256 + trail), through the dense
// table. A key below 0x8000 or above 0xFFFF falls outside the table; inside
// it, a pair of bytes that is no lead and trail has the sentinel cell. No
// other check is needed: every other cell is a character (big5p_ucs2be_tab.h).
inline bool big5p_to_ucs4(uint32_t key, uint32_t *ucs4) {
  const uint32_t index = key - 0x8000;
  if (index >= BIG5P_UCS2BE_CELLS) return false;
  const uint16_t cell = big5p_ucs2be_tab[index];
  if (cell == BIG5P_UCS2BE_NONE) return false;
  *ucs4 = big5p_ucs2be_code_point(cell);
  return true;
}

inline int big5p_inc_to_ucs4(uint32_t *ucs4, uint64_t *ucs4_len, uint32_t inc) {
  uint32_t code_point = inc;
  if (inc >= MSB) {
    // The reader yields one byte below 0x80 or two bytes; four-byte incs
    // have no character, one byte of 0x80 or more and three bytes never come.
    assert(inc > 0xFF && (inc >> 16 == 0 || inc >> 24 != 0));
    if (!big5p_to_ucs4(inc, &code_point)) return 0;
  }
  *ucs4 = code_point;
  *ucs4_len = sizeof(uint32_t);
  return static_cast<int>(sizeof(uint32_t));
}

// The BIG5+ code of a code point above 0x7F, or 0 when it has none.
inline uint32_t unicode_to_big5p(uint32_t code_point) {
  if (code_point > 0xFFFF) return 0;
  return unicode_big5p_pages[unicode_big5p_page_of[code_point >> 8]][code_point & 0xFF];
}

inline int ucs4_to_big5p_inc(uint32_t *incs, const uint32_t *ucs4, uint64_t ucs4_len) {
  assert(ucs4_len == sizeof(uint32_t));
  (void)ucs4_len;  // read only by the assertion
  const uint32_t code_point = *ucs4;
  const uint32_t inc = code_point < MSB ? code_point : unicode_to_big5p(code_point);
  if (inc == 0 && code_point != 0) return 0;
  *incs = inc;
  return static_cast<int>(sizeof(uint32_t));
}

// An inc below 0x80 is one byte; any other is a lead and a trail byte.
inline int output_big5p_char(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                             uint64_t outbytesleft) {
  assert(inc <= 0xFFFF);
  const uint64_t len = inc < MSB ? 1 : 2;
  if (outbytesleft < len) {
    st->_errno = E2BIG;
    return 0;
  }
  if (len == 1) {
    out[0] = static_cast<unsigned char>(inc);
  } else {
    out[0] = static_cast<unsigned char>(inc >> 8);
    out[1] = static_cast<unsigned char>(inc);
  }
  return static_cast<int>(len);
}

// The codec's record for a pair (generic_iconv_pair.h): big5p_desc and its
// operations. BIG5+ keeps no per-handle record.
struct ops {
  using udata = generic_iconv_no_udata;
  static const encoding_desc &desc() { return big5p_desc; }
  static constexpr read_char_fn read_char = read_big5p_char;
  static constexpr inc_to_ucs4_fn inc_to_ucs4 = big5p_inc_to_ucs4;
  static constexpr ucs4_to_inc_fn ucs4_to_inc = ucs4_to_big5p_inc;
  static constexpr output_char_fn output_char = output_big5p_char;

  // Its facts (encodings/codec_facts.h).
  static constexpr const char *name = "BIG5+";
  static constexpr codec_repertoire repertoire = codec_repertoire::big5p;
  static constexpr unsigned min_char_bytes = 1;
  static constexpr unsigned max_char_bytes = 2;
  static constexpr unsigned ascii_bytes = 1;
  static constexpr unsigned mark_bytes = 0;
  static constexpr whole_characters_fn whole_characters = nullptr;  // trail bytes can lead
};

}  // namespace
}  // namespace big5p_codec

#endif
