// BIG5+ bytes into the C library's pivot format, straight through the
// engine: the BIG5+ codec reads and maps each character and the pivot codec
// writes its code point, with runs of ordinary characters converted at once.
#ifndef GCONV_BIG5P_TO_INTERNAL_H
#define GCONV_BIG5P_TO_INTERNAL_H

#include "gconv/step_loop.h"

// The step loop BIG5PLUS// -> INTERNAL (see step_loop_fn). An illegal
// sequence is skipped as long as the BIG5+ reader reports it: one byte that
// cannot start a character, or a lead byte with the byte after it.
int big5p_to_internal(const step_loop_options &options, const unsigned char **in,
                      const unsigned char *in_end, unsigned char **out, unsigned char *out_end,
                      size_t *irreversible);

#endif
