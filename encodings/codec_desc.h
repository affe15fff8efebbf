// A codec's descriptor made from its record (encodings/*_ops.h), and the
// texts every codec of this system shares: "?" in place of illegal input
// under ILLEGAL_REPLACE_CHARS, and the "NI--" and "IL--" prefixes of the
// hexadecimal strings that restoration recognises.
//
// The record names its four operations (generic_iconv_pair.h) and may name
// the optional ones as static constexpr members of the same names as the
// descriptor's fields: init_udata, save_udata, restore_udata, output_reset,
// hex_to_int. The build
// makes each registered codec's descriptor from this (big5p_codec,
// cmake/ConversionModule.cmake).
#ifndef ENCODINGS_CODEC_DESC_H
#define ENCODINGS_CODEC_DESC_H

#include <cstdint>

#include "encodings/encoding_common.h"
#include "generic_iconv/generic_iconv.h"

namespace codec_texts {

inline constexpr uint32_t replacement[] = {0x3F};                       // "?"
inline constexpr uint32_t non_id_prefix[] = {0x4E, 0x49, 0x2D, 0x2D};   // "NI--"
inline constexpr uint32_t illegal_prefix[] = {0x49, 0x4C, 0x2D, 0x2D};  // "IL--"

}  // namespace codec_texts

template <typename Ops>
constexpr encoding_desc make_encoding_desc() {
  encoding_desc d{};
  d.non_id_chars = codec_texts::replacement;
  d.non_id_chars_len = sizeof(codec_texts::replacement);
  d.non_id_prefix = codec_texts::non_id_prefix;
  d.non_id_prefix_len = sizeof(codec_texts::non_id_prefix);
  d.illegal_prefix = codec_texts::illegal_prefix;
  d.illegal_prefix_len = sizeof(codec_texts::illegal_prefix);
  if constexpr (requires { Ops::hex_to_int; }) {
    d.hex_to_int = Ops::hex_to_int;
  } else {
    d.hex_to_int = ascii_hex_digit_value;
  }
  if constexpr (requires { Ops::init_udata; }) d.init_udata = Ops::init_udata;
  if constexpr (requires { Ops::output_reset; }) d.output_reset = Ops::output_reset;
  if constexpr (requires { Ops::save_udata; }) d.save_udata = Ops::save_udata;
  if constexpr (requires { Ops::restore_udata; }) d.restore_udata = Ops::restore_udata;
  d.read_char = Ops::read_char;
  d.output_char = Ops::output_char;
  d.inc_to_ucs4 = Ops::inc_to_ucs4;
  d.ucs4_to_inc = Ops::ucs4_to_inc;
  return d;
}

#endif
