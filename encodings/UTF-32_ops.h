// The UTF-32 codec. UTF-32 with a byte-order mark. Reading: a mark at the start of a handle's
// input (00 00 FE FF or FF FE 00 00) gives the order and is not passed on;
// without one the text is big-endian; a later U+FEFF is an ordinary
// character. Writing: big-endian, with a big-endian mark before the first
// character. The mark is once per handle; a reset keeps the order.
// The inc of a character is its code point, in both roles.
#ifndef ENCODINGS_UTF32_OPS_H
#define ENCODINGS_UTF32_OPS_H

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "encodings/codec_facts.h"
#include "encodings/unicode_forms.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"

// The codec's descriptor, made from its record (encodings/descriptors.cpp).
extern const encoding_desc utf32_desc;

namespace utf32_codec {
namespace {

inline int read_char(generic_iconv_state *st, const unsigned char *in, uint64_t left,
                     uint32_t *inc) {
  assert(st != NULL && in != NULL && left != 0 && st->_errno == 0);
  return unicode_forms::read_with_mark<unicode_forms::read_utf32, 4>(st, in, left, inc);
}

inline int output_char(generic_iconv_state *st, uint32_t inc, unsigned char *out, uint64_t room) {
  return unicode_forms::write_with_mark<unicode_forms::write_utf32, 4>(st, inc, out, room);
}

// The codec's record for a pair (generic_iconv_pair.h), with its facts
// (encodings/codec_facts.h).
struct ops {
  using udata = unicode_forms::mark_udata;
  static const encoding_desc &desc() { return utf32_desc; }
  static constexpr read_char_fn read_char = utf32_codec::read_char;
  static constexpr inc_to_ucs4_fn inc_to_ucs4 = unicode_forms::code_point_to_ucs4;
  static constexpr ucs4_to_inc_fn ucs4_to_inc =
      unicode_forms::ucs4_to_code_point<unicode_forms::is_scalar_value>;
  static constexpr output_char_fn output_char = utf32_codec::output_char;
  static constexpr init_udata_fn init_udata = unicode_forms::init_mark_udata;
  static constexpr udata_fn save_udata = unicode_forms::save_mark_udata;
  static constexpr udata_fn restore_udata = unicode_forms::restore_mark_udata;

  static constexpr const char *name = "UTF-32";
  static constexpr codec_repertoire repertoire = codec_repertoire::unicode;
  static constexpr unsigned min_char_bytes = 4;
  static constexpr unsigned max_char_bytes = 4;
  static constexpr unsigned ascii_bytes = 4;
  static constexpr unsigned mark_bytes = 4;
  static constexpr whole_characters_fn whole_characters = whole_units<4>;
};

}  // namespace
}  // namespace utf32_codec

#endif
