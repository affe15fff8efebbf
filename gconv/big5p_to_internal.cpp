// BIG5+ into the pivot through the engine's loop compiled for the pair
// BIG5+ -> pivot, with the engine's state on the stack.
#include "gconv/big5p_to_internal.h"

#include <gconv.h>

#include <cerrno>

#include "encodings/BIG5+.h"
#include "gconv/big5p_pivot_ops.h"
#include "gconv/engine_call.h"

namespace {

// The length of the illegal sequence at in, as the BIG5+ reader reports it.
size_t illegal_length(const unsigned char *in, const unsigned char *in_end) {
  generic_iconv_state scratch{};
  uint32_t inc = 0;
  const int length =
      big5p_codec::read_big5p_char(&scratch, in, static_cast<uint64_t>(in_end - in), &inc);
  return length > 0 ? static_cast<size_t>(length) : 1;
}

// Converts the run of ordinary characters at *in; true when it was all of
// the input.
bool convert_leading_run(const unsigned char **in, const unsigned char *in_end, unsigned char **out,
                         unsigned char *out_end) {
  char *src = const_cast<char *>(reinterpret_cast<const char *>(*in));
  size_t src_left = static_cast<size_t>(in_end - *in);
  char *dst = reinterpret_cast<char *>(*out);
  size_t dst_left = static_cast<size_t>(out_end - *out);
  if (!big5p_pivot::ops::convert_run(nullptr, src, src_left, dst, dst_left)) return false;
  *in = reinterpret_cast<const unsigned char *>(src);
  *out = reinterpret_cast<unsigned char *>(dst);
  return src_left == 0;
}

}  // namespace

int big5p_to_internal(const step_loop_options &options, const unsigned char **in,
                      const unsigned char *in_end, unsigned char **out, unsigned char *out_end,
                      size_t *irreversible) {
  // Most calls hold nothing but ordinary characters: the run kernel the
  // engine's loop would start with converts them without the engine's state.
  if (convert_leading_run(in, in_end, out, out_end)) return __GCONV_EMPTY_INPUT;
  generic_iconv_state st = local_engine_state(&big5p_desc, &pivot_desc);
  bool skipped = false;
  for (;;) {
    if (*in == in_end) return skipped ? __GCONV_ILLEGAL_INPUT : __GCONV_EMPTY_INPUT;
    switch (engine_convert<big5p_pivot::ops>(&st, in, in_end, out, out_end)) {
      case 0:
        continue;
      case E2BIG:
        return __GCONV_FULL_OUTPUT;
      case EINVAL:
        return __GCONV_INCOMPLETE_INPUT;
      case EILSEQ:
        if (!options.ignore_errors) return __GCONV_ILLEGAL_INPUT;
        *in += illegal_length(*in, in_end);
        ++*irreversible;
        skipped = true;
        continue;
      default:
        return __GCONV_ILLEGAL_DESCRIPTOR;
    }
  }
}
