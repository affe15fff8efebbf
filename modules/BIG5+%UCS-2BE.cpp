// The BIG5+ to UCS-2BE module: the one place that names the pair of
// encodings. It binds the pair's descriptors in _icv_open and compiles the
// engine's conversion loop once more with the pair's operations bound at
// compile time; everything else comes from the engine and the codecs.
#include <cerrno>
#include <cstdlib>

#include "encodings/BIG5+.h"
#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2.h"
#include "encodings/UCS-2_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_driver.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/big5p_ucs2be_run.h"

namespace {

// The operations big5p_desc and ucs2be_desc hold for the from- and the
// to-role, and runs of ordinary characters converted at once.
struct big5p_to_ucs2be_ops
    : generic_iconv_bound_ops<big5p_codec::read_big5p_char, big5p_codec::big5p_inc_to_ucs4,
                              ucs2_codec::ucs4_to_ucs2_inc, ucs2_codec::output_ucs2_char> {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return big5p_ucs2be::convert_run(st, in, in_left, out, out_left);
  }
};

}  // namespace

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

size_t generic_iconv_module_convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                                    char **outbuf, size_t *outbytesleft) {
  if (st->from_enc == &big5p_desc && st->to_enc == &ucs2be_desc && st->inc_to_ucs4_hook == nullptr)
    return generic_iconv_convert_with<big5p_to_ucs2be_ops>(st, inbuf, inbytesleft, outbuf,
                                                           outbytesleft);
  return generic_iconv_convert_runtime(st, inbuf, inbytesleft, outbuf, outbytesleft);
}
