// Reset and flush: a call without input.
#include <cerrno>

#include "generic_iconv/generic_iconv_internal.h"

namespace {

// Puts each encoding's per-handle data back into its state after opening.
void reinit_udata(generic_iconv_state *st) {
  if (st->from_enc->init_udata != nullptr) st->from_enc->init_udata(&st->from_enc_udata);
  if (st->to_enc->init_udata != nullptr) st->to_enc->init_udata(&st->to_enc_udata);
}

}  // namespace

size_t generic_iconv_reset(generic_iconv_state *st, char **outbuf, size_t *outbytesleft) {
  const bool flushing = outbuf != nullptr && *outbuf != nullptr;
  st->_errno = 0;
  // Held codes are written only by a flushing reset, as one unit; if they do
  // not fit, nothing changes and the caller may try again with more room.
  if (flushing && st->restore_buf_len != 0 &&
      !generic_iconv_write_held(st, st->restore_buf_len, *outbuf, *outbytesleft)) {
    errno = st->_errno;
    return GENERIC_ICONV_FAILED;
  }
  st->_errno = 0;
  reinit_udata(st);
  return 0;
}
