// The policy for non-identical characters: characters read and translated to
// UCS-4 that the to-encoding cannot represent. The first rule that applies
// gives the stand-in: a built-in compatibility substitute under
// NON_ID_TRANSLITERATE, nothing under NON_ID_DISCARD, NI-- strings under
// NON_ID_REPLACE_HEX, and otherwise the to-encoding's replacement text.
//
// The optional transliteration module is never called for them: its calling
// convention is not known here, and calling it blind would be unsafe.
#include "generic_iconv/generic_iconv_internal.h"
#include "generic_iconv/generic_iconv_substitutes.h"

namespace {

// The engine's own prefix of hexadecimal strings for non-identical
// characters: "NI--".
const uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[4] = {0x4E, 0x49, 0x2D, 0x2D};

// The to-incs of the built-in substitute of a single code point, when it has
// one and every code point of it goes through to_enc. Returns their number,
// or 0 when there is none to write.
size_t substitute(const generic_iconv_state *st, const uint32_t *ucs4, uint64_t ucs4_len,
                  uint32_t *incs) {
  const uint32_t *text = nullptr;
  size_t text_count = 0;
  if (ucs4_len != sizeof(uint32_t) || !generic_iconv_compat_substitute(*ucs4, &text, &text_count))
    return 0;
  size_t count = 0;
  for (size_t i = 0; i < text_count; ++i) {
    uint32_t one[GENERIC_ICONV_MAX_TO_INCS];
    const int bytes = st->to_enc->ucs4_to_inc(one, &text[i], sizeof(uint32_t));
    if (bytes <= 0) return 0;
    const size_t n = static_cast<size_t>(bytes) / sizeof(uint32_t);
    if (count + n > GENERIC_ICONV_MAX_TO_INCS) return 0;
    for (size_t k = 0; k < n; ++k) incs[count++] = one[k];
  }
  return count;
}

}  // namespace

void generic_iconv_replace_non_identical(const generic_iconv_state *st, const uint32_t *ucs4,
                                         uint64_t ucs4_len, const unsigned char *bytes, size_t len,
                                         uint32_t *incs, size_t *count) {
  const uint32_t flags = st->conv_flags;
  if (flags & NON_ID_TRANSLITERATE) {
    *count = substitute(st, ucs4, ucs4_len, incs);
    if (*count != 0) return;
  }
  if (flags & NON_ID_DISCARD) {
    *count = 0;
  } else if (flags & NON_ID_REPLACE_HEX) {
    *count = replace_with_hex_string(st, GENERIC_NON_ID_UCS4_REPLACE_PREFIX, bytes, len, incs) /
             sizeof(uint32_t);
  } else {
    *count = generic_iconv_replacement_text(st, incs);
  }
}
