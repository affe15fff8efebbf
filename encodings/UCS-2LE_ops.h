// The UCS-2LE codec. UCS-2 with the low byte first: the BMP without surrogates and without
// U+FFFE/U+FFFF, two bytes a character, no byte-order mark. A unit it does not
// carry is an illegal sequence of its two bytes; a character it does not carry
// (beyond the BMP) is non-identical, as for UCS-2BE.
// The inc of a character is its code point, in both roles.
#ifndef ENCODINGS_UCS2LE_OPS_H
#define ENCODINGS_UCS2LE_OPS_H

#include "encodings/unicode_form_ops.h"
#include "generic_iconv/generic_iconv.h"

// The codec's descriptor, made from its record (encodings/descriptors.cpp).
extern const encoding_desc ucs2le_desc;

namespace ucs2le_codec {
namespace {

// The codec's record for a pair (generic_iconv_pair.h), with its facts
// (encodings/codec_facts.h).
struct ops : unicode_forms::ucs2_in_order<unicode_forms::byte_order::little> {
  static const encoding_desc &desc() { return ucs2le_desc; }
  static constexpr const char *name = "UCS-2LE";
};

}  // namespace
}  // namespace ucs2le_codec

#endif
