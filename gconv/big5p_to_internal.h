// Converting BIG5+ bytes into the C library's pivot format (one host-order
// 32-bit code point per character) through the conversion module's own
// entry points: the module's engine reads and maps the characters into
// UCS-2BE, and each code unit is widened here.
#ifndef GCONV_BIG5P_TO_INTERNAL_H
#define GCONV_BIG5P_TO_INTERNAL_H

#include <cstddef>

// A handle of the conversion module, open for the span of one gconv call.
struct big5p_converter {
  void *cd;
  bool ignore_errors;  // discard illegal sequences instead of stopping
};

// Opens the module handle; false when it cannot be opened (out of memory).
bool big5p_converter_open(big5p_converter *conv, bool ignore_errors);
void big5p_converter_close(big5p_converter *conv);

// Converts from *in up to in_end into *out up to out_end, one whole
// character at a time, and advances both pointers. Returns a gconv status:
//   __GCONV_EMPTY_INPUT        all input converted;
//   __GCONV_FULL_OUTPUT        the next character does not fit;
//   __GCONV_INCOMPLETE_INPUT   the input ends inside a character (*in at it);
//   __GCONV_ILLEGAL_INPUT      an illegal sequence at *in; or, when illegal
//                              sequences were discarded and the input then
//                              ran out, at in_end;
//   __GCONV_ILLEGAL_DESCRIPTOR the module failed in a way it never should.
// Deterministic: run again from the same start with out_end at a point the
// first run passed, it stops with __GCONV_FULL_OUTPUT exactly there. Each
// discarded run of illegal sequences adds one to *discarded.
int big5p_to_internal(const big5p_converter *conv, const unsigned char **in,
                      const unsigned char *in_end, unsigned char **out, unsigned char *out_end,
                      size_t *discarded);

#endif
