// The BIG5+ to UCS-2BE pair: its operations bound at compile time, the
// engine's conversion loop compiled for them, and the binding of a handle to
// the pair. The module BIG5+%UCS-2BE.so binds its handles with bind();
// adapters that convert within one call build a handle in their own storage
// with open_local(). Each including source gets its own copy (unnamed
// namespace), compiled with the module's options.
#ifndef MODULES_BIG5P_TO_UCS2BE_H
#define MODULES_BIG5P_TO_UCS2BE_H

#include <cstddef>

#include "encodings/BIG5+.h"
#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2.h"
#include "encodings/UCS-2_ops.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_driver.h"
#include "modules/big5p_ucs2be_run.h"

namespace big5p_to_ucs2be {
namespace {

// The operations big5p_desc holds for the from-role and ucs2be_desc for the
// to-role, and runs of ordinary characters converted at once.
struct ops : generic_iconv_bound_ops<big5p_codec::read_big5p_char, big5p_codec::big5p_inc_to_ucs4,
                                     ucs2_codec::ucs4_to_ucs2_inc, ucs2_codec::output_ucs2_char> {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return big5p_ucs2be::convert_run(st, in, in_left, out, out_left);
  }
};

inline size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft) {
  return generic_iconv_convert_with<ops>(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

// Binds a zero-filled state record to the pair: its descriptors and the loop
// compiled for them. Allocates nothing; _generic_iconv_open does the rest.
inline void bind(generic_iconv_state *st) {
  st->from_enc = &big5p_desc;
  st->to_enc = &ucs2be_desc;
  st->bound_convert = convert;
}

// A handle that lives in its owner's storage: the state record and the
// UCS-2 writer's byte-order record it points to. Not to be copied or moved
// once opened; nothing to close or free.
struct local_handle {
  generic_iconv_state st;
  unicode_udata to_order;
};

// Makes h a ready handle with no flags set, without allocating and without
// the transliteration module, and returns its state record for _generic_iconv.
inline generic_iconv_state *open_local(local_handle *h) {
  h->st = generic_iconv_state{};
  bind(&h->st);
  h->st.to_enc_udata = &h->to_order;
  // The initialiser reuses the record that is already there.
  ucs2be_desc.init_udata(&h->st.to_enc_udata);
  return &h->st;
}

}  // namespace
}  // namespace big5p_to_ucs2be

#endif
