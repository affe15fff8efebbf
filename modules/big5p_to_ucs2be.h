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
#include "generic_iconv/generic_iconv_pair.h"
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

// The engine's loop compiled for the operations, and the binding of handles
// to the pair (see generic_iconv_pair.h).
using pair =
    generic_iconv_pair<ops, big5p_desc, ucs2be_desc, generic_iconv_no_udata, unicode_udata>;
using local_handle = pair::local_handle;

inline void bind(generic_iconv_state *st) { pair::bind(st); }

inline generic_iconv_state *open_local(local_handle *h) { return pair::open_local(h); }

}  // namespace
}  // namespace big5p_to_ucs2be

#endif
