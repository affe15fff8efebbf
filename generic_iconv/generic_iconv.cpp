// The conversion driver: the POSIX iconv contract over two encoding
// descriptors, one whole character at a time. The loop itself is in
// generic_iconv_driver.h; this is its instantiation for any pair. A handle
// whose module bound a loop compiled for its pair (bound_convert) is
// converted by that one.
#include <cerrno>

#include "generic_iconv/generic_iconv_driver.h"

size_t generic_iconv_convert_runtime(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                                     char **outbuf, size_t *outbytesleft) {
  return generic_iconv_convert_with<generic_iconv_runtime_ops>(st, inbuf, inbytesleft, outbuf,
                                                               outbytesleft);
}

size_t _generic_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft) {
  if (st == nullptr) {
    errno = EBADF;
    return GENERIC_ICONV_FAILED;
  }
  if (inbuf == nullptr || *inbuf == nullptr) return generic_iconv_reset(st, outbuf, outbytesleft);
  if (st->bound_convert != nullptr && st->inc_to_ucs4_hook == nullptr)
    return st->bound_convert(st, inbuf, inbytesleft, outbuf, outbytesleft);
  return generic_iconv_convert_runtime(st, inbuf, inbytesleft, outbuf, outbytesleft);
}
