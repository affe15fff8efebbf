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
#include "generic_iconv/generic_iconv_pair.h"
#include "modules/ucs2be_big5p/run.h"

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

// The engine's loop compiled for the operations, and the binding of handles
// to the pair (see generic_iconv_pair.h).
using pair =
    generic_iconv_pair<ops, ucs2be_desc, big5p_desc, unicode_udata, generic_iconv_no_udata>;
using local_handle = pair::local_handle;

inline void bind(generic_iconv_state *st) { pair::bind(st); }

inline generic_iconv_state *open_local(local_handle *h) { return pair::open_local(h); }

}  // namespace
}  // namespace ucs2be_to_big5p

#endif
