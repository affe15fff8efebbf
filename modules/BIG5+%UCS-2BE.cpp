// The BIG5+ to UCS-2BE module: the one place that names the pair of
// encodings. Everything else comes from the engine and the codecs.
#include <cerrno>
#include <cstdlib>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"

void *_icv_open(void) {
  auto *st = static_cast<generic_iconv_state *>(std::calloc(1, sizeof(generic_iconv_state)));
  if (st == nullptr) {
    errno = ENOMEM;
    return generic_iconv_failed_handle();
  }
  st->from_enc = &big5p_desc;
  st->to_enc = &ucs2be_desc;
  if (_generic_iconv_open(st) != 0) return st;
  _icv_close(st);
  return generic_iconv_failed_handle();
}
