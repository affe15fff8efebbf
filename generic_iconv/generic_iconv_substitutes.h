// Built-in substitutes for characters that the output encoding cannot
// represent: the compatibility normalisation (NFKC) of a code point, where
// that is other text (U+2F00 -> U+4E00, U+00A0 -> U+0020, U+1D400 ->
// U+0041). The table is generated (scripts/gen_compat_substitutes.py) and
// names no encoding: the engine checks every code point of a substitute
// with the output encoding before writing it.
#ifndef GENERIC_ICONV_GENERIC_ICONV_SUBSTITUTES_H
#define GENERIC_ICONV_GENERIC_ICONV_SUBSTITUTES_H

#include <cstddef>
#include <cstdint>

// Whether code_point has a substitute; if so, *text points at its count code
// points (1 to GENERIC_ICONV_MAX_TO_INCS), constant for the life of the
// process. Nothing is stored when it has none.
bool generic_iconv_compat_substitute(uint32_t code_point, const uint32_t **text, size_t *count);

#endif
