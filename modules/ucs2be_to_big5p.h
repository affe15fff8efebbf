// The UCS-2BE to BIG5+ pair: its operations bound at compile time, the
// engine's conversion loop compiled for them, and the binding of a handle to
// the pair. The module UCS-2BE%BIG5+.so binds its handles with bind();
// adapters that convert within one call build a handle in their own storage
// with open_local(). Each including source gets its own copy (unnamed
// namespace), compiled with the module's options.
#ifndef MODULES_UCS2BE_TO_BIG5P_H
#define MODULES_UCS2BE_TO_BIG5P_H

#include <cstddef>

#include "encodings/BIG5+.h"
#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2.h"
#include "encodings/UCS-2_ops.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_driver.h"
#include "modules/ucs2be_big5p_run.h"

namespace ucs2be_to_big5p {
namespace {

// The operations ucs2be_desc holds for the from-role and big5p_desc for the
// to-role, and runs of ordinary characters converted at once.
struct ops
    : generic_iconv_bound_ops<ucs2_codec::read_ucs2_char, ucs2_codec::ucs2_inc_to_ucs4,
                              big5p_codec::ucs4_to_big5p_inc, big5p_codec::output_big5p_char> {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return ucs2be_big5p::convert_run(st, in, in_left, out, out_left);
  }
};

inline size_t convert(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft) {
  return generic_iconv_convert_with<ops>(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

// Binds a zero-filled state record to the pair: its descriptors and the loop
// compiled for them. Allocates nothing; _generic_iconv_open does the rest.
inline void bind(generic_iconv_state *st) {
  st->from_enc = &ucs2be_desc;
  st->to_enc = &big5p_desc;
  st->bound_convert = convert;
}

// A handle that lives in its owner's storage: the state record and the
// UCS-2 reader's byte-order record it points to. Not to be copied or moved
// once opened; nothing to close or free.
struct local_handle {
  generic_iconv_state st;
  unicode_udata from_order;
};

// Makes h a ready handle with no flags set, without allocating and without
// the transliteration module, and returns its state record for _generic_iconv.
inline generic_iconv_state *open_local(local_handle *h) {
  h->st = generic_iconv_state{};
  bind(&h->st);
  h->st.from_enc_udata = &h->from_order;
  // The initialiser reuses the record that is already there.
  ucs2be_desc.init_udata(&h->st.from_enc_udata);
  return &h->st;
}

}  // namespace
}  // namespace ucs2be_to_big5p

#endif
