// The illegal-input policies, and the stand-in texts they share with the
// policy for non-identical characters: the to-encoding's replacement text
// and hexadecimal replacement strings.
#include <cassert>

#include "generic_iconv/generic_iconv_internal.h"

namespace {

// The engine's own prefix of hexadecimal replacement strings: "IL--".
const uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[4] = {0x49, 0x4C, 0x2D, 0x2D};
const char HEX_DIGITS[] = "0123456789ABCDEF";

// The to-inc of one code point; the to-encoding must give exactly one.
uint32_t one_to_inc(const generic_iconv_state *st, uint32_t code_point) {
  uint32_t inc = 0;
  const unsigned len =
      static_cast<unsigned>(st->to_enc->ucs4_to_inc(&inc, &code_point, sizeof(code_point)));
  assert(len == sizeof(unsigned));
  return inc;
}

}  // namespace

size_t replace_with_hex_string(const generic_iconv_state *st, const uint32_t *prefix,
                               const unsigned char *bytes, size_t len, uint32_t *incs) {
  assert(len * GENERIC_ICONV_HEX_STRING_LEN <= GENERIC_ICONV_MAX_TO_INCS);
  uint32_t prefix_incs[4];
  for (size_t i = 0; i < 4; ++i) prefix_incs[i] = one_to_inc(st, prefix[i]);
  size_t count = 0;
  for (size_t i = 0; i < len; ++i) {
    for (const uint32_t inc : prefix_incs) incs[count++] = inc;
    incs[count++] = one_to_inc(st, static_cast<unsigned char>(HEX_DIGITS[bytes[i] >> 4]));
    incs[count++] = one_to_inc(st, static_cast<unsigned char>(HEX_DIGITS[bytes[i] & 0x0F]));
  }
  return count * sizeof(uint32_t);
}

size_t generic_iconv_replacement_text(const generic_iconv_state *st, uint32_t *incs) {
  const encoding_desc *to = st->to_enc;
  const size_t chars = to->non_id_chars_len / sizeof(uint32_t);
  assert(chars <= GENERIC_ICONV_MAX_TO_INCS);
  for (size_t i = 0; i < chars; ++i) incs[i] = one_to_inc(st, to->non_id_chars[i]);
  return chars;
}

bool generic_iconv_replace_illegal(generic_iconv_state *st, const unsigned char *bytes, size_t len,
                                   uint32_t *incs, size_t *count) {
  const uint32_t flags = st->conv_flags;
  if (flags & ILLEGAL_DISCARD) {
    *count = 0;
  } else if (flags & ILLEGAL_REPLACE_CHARS) {
    *count = generic_iconv_replacement_text(st, incs);
  } else if (flags & ILLEGAL_REPLACE_HEX) {
    *count = replace_with_hex_string(st, GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX, bytes, len, incs) /
             sizeof(uint32_t);
  } else {
    return false;
  }
  st->_errno = 0;
  return true;
}
