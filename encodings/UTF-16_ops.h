// The UTF-16 codec. UTF-16 with a byte-order mark. Reading: a mark at the start of a handle's
// input (FE FF or FF FE) gives the order and is not passed on; without one
// the text is big-endian; a later U+FEFF is an ordinary character. Writing:
// big-endian, with a big-endian mark before the first character, so the
// bytes do not depend on the host. The mark is once per handle; a reset keeps the order.
// The inc of a character is its code point, in both roles.
#ifndef ENCODINGS_UTF16_OPS_H
#define ENCODINGS_UTF16_OPS_H

#include "encodings/unicode_form_ops.h"
#include "generic_iconv/generic_iconv.h"

// The codec's descriptor, made from its record (encodings/descriptors.cpp).
extern const encoding_desc utf16_desc;

namespace utf16_codec {
namespace {

// The codec's record for a pair (generic_iconv_pair.h), with its facts
// (encodings/codec_facts.h).
struct ops : unicode_forms::utf16_with_mark {
  static const encoding_desc &desc() { return utf16_desc; }
  static constexpr const char *name = "UTF-16";
};

}  // namespace
}  // namespace utf16_codec

#endif
