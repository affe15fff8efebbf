// One call of the engine's loop for a step loop: the engine's state for the
// call lives in the caller's frame, the cursors are the step's.
#ifndef GCONV_ENGINE_CALL_H
#define GCONV_ENGINE_CALL_H

#include <cerrno>
#include <cstddef>

#include "generic_iconv/generic_iconv_driver.h"

// A zero-filled engine state with the two descriptors bound and no policy:
// the loop stops at the first character it cannot convert.
inline generic_iconv_state local_engine_state(const encoding_desc *from, const encoding_desc *to) {
  generic_iconv_state st{};
  st.from_enc = from;
  st.to_enc = to;
  return st;
}

// Converts from *in into *out through the loop compiled for Ops and
// advances both; returns 0 when all input is converted, else the error the
// loop stopped with (E2BIG, EINVAL or EILSEQ).
template <typename Ops>
int engine_convert(generic_iconv_state *st, const unsigned char **in, const unsigned char *in_end,
                   unsigned char **out, unsigned char *out_end) {
  char *src = const_cast<char *>(reinterpret_cast<const char *>(*in));
  size_t src_left = static_cast<size_t>(in_end - *in);
  char *dst = reinterpret_cast<char *>(*out);
  size_t dst_left = static_cast<size_t>(out_end - *out);
  const size_t result = generic_iconv_convert_with<Ops>(st, &src, &src_left, &dst, &dst_left);
  const int error = result == static_cast<size_t>(-1) ? st->_errno : 0;
  *in = reinterpret_cast<const unsigned char *>(src);
  *out = reinterpret_cast<unsigned char *>(dst);
  if (error == 0 && src_left != 0) return E2BIG;  // no room at all
  return error;
}

#endif
