// The UTF-32BE codec. UTF-32 with the high byte first and no byte-order mark: four bytes a
// character; a unit above U+10FFFF or a surrogate is an illegal sequence of
// its four bytes.
// The inc of a character is its code point, in both roles.
#ifndef ENCODINGS_UTF32BE_OPS_H
#define ENCODINGS_UTF32BE_OPS_H

#include "encodings/unicode_form_ops.h"
#include "generic_iconv/generic_iconv.h"

// The codec's descriptor, made from its record (encodings/descriptors.cpp).
extern const encoding_desc utf32be_desc;

namespace utf32be_codec {
namespace {

// The codec's record for a pair (generic_iconv_pair.h), with its facts
// (encodings/codec_facts.h).
struct ops : unicode_forms::utf32_in_order<unicode_forms::byte_order::big> {
  static const encoding_desc &desc() { return utf32be_desc; }
  static constexpr const char *name = "UTF-32BE";
};

}  // namespace
}  // namespace utf32be_codec

#endif
