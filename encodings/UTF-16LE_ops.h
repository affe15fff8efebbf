// The UTF-16LE codec. UTF-16 with the low byte first and no byte-order mark: U+FEFF is an
// ordinary character wherever it stands. Characters beyond the BMP are a
// high and a low surrogate.
// The inc of a character is its code point, in both roles.
#ifndef ENCODINGS_UTF16LE_OPS_H
#define ENCODINGS_UTF16LE_OPS_H

#include "encodings/unicode_form_ops.h"
#include "generic_iconv/generic_iconv.h"

// The codec's descriptor, made from its record (encodings/descriptors.cpp).
extern const encoding_desc utf16le_desc;

namespace utf16le_codec {
namespace {

// The codec's record for a pair (generic_iconv_pair.h), with its facts
// (encodings/codec_facts.h).
struct ops : unicode_forms::utf16_in_order<unicode_forms::byte_order::little> {
  static const encoding_desc &desc() { return utf16le_desc; }
  static constexpr const char *name = "UTF-16LE";
};

}  // namespace
}  // namespace utf16le_codec

#endif
