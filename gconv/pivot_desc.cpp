// The pivot format's descriptor. It has no texts of its own: the adapter
// never asks the engine to replace anything in it.
#include "gconv/pivot_ops.h"

const encoding_desc pivot_desc = {
    nullptr,  // non_id_chars
    0,
    nullptr,  // non_id_prefix
    0,
    nullptr,  // illegal_prefix
    0,
    nullptr,  // hex_to_int
    nullptr,  // init_udata: no per-handle data
    nullptr,  // save_udata
    nullptr,  // restore_udata
    pivot_codec::read_pivot_char,
    nullptr,  // read_wchar
    pivot_codec::output_pivot_char,
    nullptr,  // output_wchar
    nullptr,  // output_reset
    pivot_codec::pivot_inc_to_ucs4,
    pivot_codec::ucs4_to_pivot_inc,
};
