// The pivot into BIG5+ through the engine's loop compiled for the pair
// pivot -> BIG5+, with a local handle on the stack.
//
// The engine's own handling of a character that BIG5+ cannot write (a
// non-identical conversion, replaced by the engine's policies) is not the
// system iconv's: that wants a stop at it (iconv(1) then reports its
// position), and its flags decide whether to skip or substitute. So the
// loop runs in the span call's stop_at_non_identical mode, which stops
// before such a character with the input pointer at it, and the step's
// policy is applied here.
#include "gconv/internal_to_big5p.h"

#include <gconv.h>

#include <cassert>
#include <cstring>

#include "encodings/BIG5+_ops.h"
#include "gconv/engine_call.h"
#include "gconv/pivot_ops.h"
#include "generic_iconv/generic_iconv_substitutes.h"

namespace {

constexpr uint32_t QUESTION_MARK = 0x3F;

// The BIG5+ code of a code point, or false when BIG5+ cannot write it.
bool big5p_code(uint32_t code_point, uint32_t *code) {
  return big5p_codec::ucs4_to_big5p_inc(code, &code_point, sizeof(code_point)) > 0;
}

using pair = generic_iconv_pair<pivot_codec::ops, big5p_codec::ops>;

// Writes the text as BIG5+ at *out, whole or nothing; false when it does
// not fit, and then no byte of it is written (the room past *out is the
// caller's). Every code point of it must have a code.
bool write_text(const uint32_t *text, size_t count, unsigned char **out, unsigned char *out_end) {
  constexpr size_t MOST = 2 * GENERIC_ICONV_MAX_TO_INCS;
  unsigned char bytes[MOST];
  generic_iconv_state scratch{};
  size_t length = 0;
  assert(count <= GENERIC_ICONV_MAX_TO_INCS);
  for (size_t i = 0; i < count; ++i) {
    uint32_t code = 0;
    const bool has_code = big5p_code(text[i], &code);
    assert(has_code);
    (void)has_code;
    const int written =
        big5p_codec::output_big5p_char(&scratch, code, bytes + length, MOST - length);
    assert(written > 0);
    length += static_cast<size_t>(written);
  }
  if (static_cast<size_t>(out_end - *out) < length) return false;
  std::memcpy(*out, bytes, length);
  *out += length;
  return true;
}

// Whether BIG5+ can write every code point of the text.
bool writable(const uint32_t *text, size_t count) {
  uint32_t code = 0;
  for (size_t i = 0; i < count; ++i)
    if (!big5p_code(text[i], &code)) return false;
  return true;
}

// Writes the substitute of a code point BIG5+ cannot write, where it has one
// that BIG5+ can write, else "?"; false when that does not fit.
bool write_substitute(uint32_t code_point, unsigned char **out, unsigned char *out_end) {
  const uint32_t *text = nullptr;
  size_t count = 0;
  if (!generic_iconv_compat_substitute(code_point, &text, &count) || !writable(text, count)) {
    text = &QUESTION_MARK;
    count = 1;
  }
  return write_text(text, count, out, out_end);
}

}  // namespace

int internal_to_big5p(const step_loop_options &options, const unsigned char **in,
                      const unsigned char *in_end, unsigned char **out, unsigned char *out_end,
                      size_t *irreversible) {
  return engine_step_loop<pair>(generic_iconv_span_mode::stop_at_non_identical, in, in_end, out,
                                out_end, [&](const generic_iconv_span_result &stop, bool &skipped) {
                                  // Every pivot character is read: what stops the loop is one BIG5+
                                  // cannot write.
                                  if (options.transliterate) {
                                    if (!write_substitute(stop.code_point, out, out_end))
                                      return __GCONV_FULL_OUTPUT;
                                  } else if (options.ignore_errors) {
                                    skipped = true;
                                  } else {
                                    return __GCONV_ILLEGAL_INPUT;
                                  }
                                  *in += stop.illegal_length;
                                  ++*irreversible;
                                  return __GCONV_OK;
                                });
}
