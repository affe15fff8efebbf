// BIG5+ into the pivot through the engine's loop compiled for the pair
// BIG5+ -> pivot, with a local handle on the stack.
#include "gconv/big5p_to_internal.h"

#include <gconv.h>

#include "gconv/big5p_pivot_ops.h"
#include "gconv/engine_call.h"

int big5p_to_internal(const step_loop_options &options, const unsigned char **in,
                      const unsigned char *in_end, unsigned char **out, unsigned char *out_end,
                      size_t *irreversible) {
  return engine_step_loop<big5p_pivot::pair>(
      generic_iconv_span_mode::policies, in, in_end, out, out_end,
      [&](const generic_iconv_span_result &stop, bool &skipped) {
        if (!options.ignore_errors) return __GCONV_ILLEGAL_INPUT;
        *in += stop.illegal_length;
        ++*irreversible;
        skipped = true;
        return __GCONV_OK;
      });
}
