// The C library's pivot format into BIG5+ bytes through the engine: the
// pivot codec reads each code point and the BIG5+ codec maps and writes it.
#ifndef GCONV_INTERNAL_TO_BIG5P_H
#define GCONV_INTERNAL_TO_BIG5P_H

#include "gconv/step_loop.h"

// The step loop INTERNAL -> BIG5PLUS// (see step_loop_fn). A character
// BIG5+ cannot write (one without a code, U+FFFD, and everything beyond the
// BMP) stops the loop at it; transliterating, it is written as its
// compatibility substitute where it has one BIG5+ can write, else as "?";
// ignoring errors, it is skipped. Transliteration goes first, as in the C
// library's own modules.
int internal_to_big5p(const step_loop_options &options, const unsigned char **in,
                      const unsigned char *in_end, unsigned char **out, unsigned char *out_end,
                      size_t *irreversible);

#endif
