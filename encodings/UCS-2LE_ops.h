// The UCS-2LE codec. UCS-2 with the low byte first: the BMP without surrogates and without
// U+FFFE/U+FFFF, two bytes a character, no byte-order mark. A unit it does not
// carry is an illegal sequence of its two bytes; a character it does not carry
// (beyond the BMP) is non-identical, as for UCS-2BE.
// The inc of a character is its code point, in both roles.
#ifndef ENCODINGS_UCS2LE_OPS_H
#define ENCODINGS_UCS2LE_OPS_H

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "encodings/codec_facts.h"
#include "encodings/unicode_forms.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"

// The codec's descriptor, made from its record (encodings/descriptors.cpp).
extern const encoding_desc ucs2le_desc;

namespace ucs2le_codec {
namespace {

inline int read_char(generic_iconv_state *st, const unsigned char *in, uint64_t left,
                     uint32_t *inc) {
  assert(st != NULL && in != NULL && left != 0 && st->_errno == 0);
  return unicode_forms::read_ucs2(st, in, left, inc, unicode_forms::byte_order::little);
}

inline int output_char(generic_iconv_state *st, uint32_t inc, unsigned char *out, uint64_t room) {
  return unicode_forms::write_ucs2(st, inc, out, room, unicode_forms::byte_order::little);
}

// The codec's record for a pair (generic_iconv_pair.h), with its facts
// (encodings/codec_facts.h).
struct ops {
  using udata = generic_iconv_no_udata;
  static const encoding_desc &desc() { return ucs2le_desc; }
  static constexpr read_char_fn read_char = ucs2le_codec::read_char;
  static constexpr inc_to_ucs4_fn inc_to_ucs4 = unicode_forms::code_point_to_ucs4;
  static constexpr ucs4_to_inc_fn ucs4_to_inc =
      unicode_forms::ucs4_to_code_point<unicode_forms::is_ucs2_char>;
  static constexpr output_char_fn output_char = ucs2le_codec::output_char;

  static constexpr const char *name = "UCS-2LE";
  static constexpr codec_repertoire repertoire = codec_repertoire::ucs2;
  static constexpr unsigned min_char_bytes = 2;
  static constexpr unsigned max_char_bytes = 2;
  static constexpr unsigned ascii_bytes = 2;
  static constexpr unsigned mark_bytes = 0;
  static constexpr whole_characters_fn whole_characters = whole_units<2>;
};

}  // namespace
}  // namespace ucs2le_codec

#endif
