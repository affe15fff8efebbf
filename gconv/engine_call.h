// One call of the engine's loop for a step loop: a local handle of the
// step's pair in the caller's frame, converting the step's buffers with the
// engine's span call.
#ifndef GCONV_ENGINE_CALL_H
#define GCONV_ENGINE_CALL_H

#include <gconv.h>

#include <cerrno>
#include <cstddef>

#include "generic_iconv/generic_iconv_pair.h"

// The body of a step loop (see step_loop_fn): converts through Pair on a
// handle with no policy, in the given mode, and turns where it stops into a
// gconv status. At a sequence the loop cannot convert (EILSEQ at *in),
// on_stop(stop, skipped) decides: it handles the sequence the span call
// describes, advances *in past it, sets skipped where it was left out, and
// returns __GCONV_OK to go on, or it returns the status that ends the step.
template <typename Pair, typename OnStop>
int engine_step_loop(generic_iconv_span_mode mode, const unsigned char **in,
                     const unsigned char *in_end, unsigned char **out, unsigned char *out_end,
                     OnStop on_stop) {
  // Most calls hold nothing but ordinary characters: the pair's run kernel
  // (the adapter's kernels keep no state) converts them before a handle is
  // set up, which costs as much as the conversion of a short string.
  if constexpr (generic_iconv_has_convert_run<typename Pair::ops>) {
    char *src = const_cast<char *>(reinterpret_cast<const char *>(*in));
    size_t src_left = static_cast<size_t>(in_end - *in);
    char *dst = reinterpret_cast<char *>(*out);
    size_t dst_left = static_cast<size_t>(out_end - *out);
    Pair::ops::convert_run(nullptr, src, src_left, dst, dst_left);
    *in = reinterpret_cast<const unsigned char *>(src);
    *out = reinterpret_cast<unsigned char *>(dst);
    if (src_left == 0) return __GCONV_EMPTY_INPUT;
  }
  typename Pair::local_handle handle;
  generic_iconv_state *st = Pair::open_local(&handle);
  bool skipped = false;
  for (;;) {
    if (*in == in_end) return skipped ? __GCONV_ILLEGAL_INPUT : __GCONV_EMPTY_INPUT;
    const generic_iconv_span_result stop =
        Pair::convert_span(st, *in, static_cast<size_t>(in_end - *in), *out,
                           static_cast<size_t>(out_end - *out), mode);
    *in += stop.consumed;
    *out += stop.written;
    switch (stop.error) {
      case 0:
        continue;
      case E2BIG:
        return __GCONV_FULL_OUTPUT;
      case EINVAL:
        return __GCONV_INCOMPLETE_INPUT;
      case EILSEQ:
        break;
      default:
        return __GCONV_ILLEGAL_DESCRIPTOR;
    }
    const int status = on_stop(stop, skipped);
    if (status != __GCONV_OK) return status;
  }
}

#endif
