// The UCS-2BE to BIG5+ module: _icv_open binds the pair (see
// ucs2be_to_big5p.h); every other entry point comes from the engine.
#include <cerrno>
#include <cstdlib>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/ucs2be_to_big5p.h"

void *_icv_open(void) {
  auto *st = static_cast<generic_iconv_state *>(std::calloc(1, sizeof(generic_iconv_state)));
  if (st == nullptr) {
    errno = ENOMEM;
    return generic_iconv_failed_handle();
  }
  ucs2be_to_big5p::bind(st);
  if (_generic_iconv_open(st) != 0) return st;
  _icv_close(st);
  return generic_iconv_failed_handle();
}
