// The UTF-16BE codec. UTF-16 with the high byte first and no byte-order mark: U+FEFF is an
// ordinary character wherever it stands. Characters beyond the BMP are a
// high and a low surrogate.
// The inc of a character is its code point, in both roles.
#ifndef ENCODINGS_UTF16BE_OPS_H
#define ENCODINGS_UTF16BE_OPS_H

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "encodings/codec_facts.h"
#include "encodings/unicode_forms.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"

// The codec's descriptor, made from its record (encodings/descriptors.cpp).
extern const encoding_desc utf16be_desc;

namespace utf16be_codec {
namespace {

inline int read_char(generic_iconv_state *st, const unsigned char *in, uint64_t left,
                     uint32_t *inc) {
  assert(st != NULL && in != NULL && left != 0 && st->_errno == 0);
  return unicode_forms::read_utf16(st, in, left, inc, unicode_forms::byte_order::big);
}

inline int output_char(generic_iconv_state *st, uint32_t inc, unsigned char *out, uint64_t room) {
  return unicode_forms::write_utf16(st, inc, out, room, unicode_forms::byte_order::big);
}

// Whole characters (encodings/codec_facts.h): whole units, less a final
// high surrogate, whose low one is still to come.
inline std::size_t whole_utf16_characters(const unsigned char *in, std::size_t len) {
  const std::size_t units = len - len % 2;
  if (units >= 2 && unicode_forms::is_high_surrogate(
                        unicode_forms::load16(in + units - 2, unicode_forms::byte_order::big)))
    return units - 2;
  return units;
}

// The codec's record for a pair (generic_iconv_pair.h), with its facts
// (encodings/codec_facts.h).
struct ops {
  using udata = generic_iconv_no_udata;
  static const encoding_desc &desc() { return utf16be_desc; }
  static constexpr read_char_fn read_char = utf16be_codec::read_char;
  static constexpr inc_to_ucs4_fn inc_to_ucs4 = unicode_forms::code_point_to_ucs4;
  static constexpr ucs4_to_inc_fn ucs4_to_inc =
      unicode_forms::ucs4_to_code_point<unicode_forms::is_scalar_value>;
  static constexpr output_char_fn output_char = utf16be_codec::output_char;

  static constexpr const char *name = "UTF-16BE";
  static constexpr codec_repertoire repertoire = codec_repertoire::unicode;
  static constexpr unsigned min_char_bytes = 2;
  static constexpr unsigned max_char_bytes = 4;
  static constexpr unsigned ascii_bytes = 2;
  static constexpr unsigned mark_bytes = 0;
  static constexpr whole_characters_fn whole_characters = whole_utf16_characters;
};

}  // namespace
}  // namespace utf16be_codec

#endif
