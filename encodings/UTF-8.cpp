// The UTF-8 codec's descriptor: its texts and the operations of
// UTF-8_ops.h, in both roles.
#include "encodings/UTF-8.h"

#include "encodings/UTF-8_ops.h"

namespace {

const uint32_t GENERIC_UCS4_NON_ID_CHARS[] = {0x3F};
const uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};
const uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D};

}  // namespace

const encoding_desc utf8_desc = {
    GENERIC_UCS4_NON_ID_CHARS,
    sizeof(GENERIC_UCS4_NON_ID_CHARS),
    GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    sizeof(GENERIC_NON_ID_UCS4_REPLACE_PREFIX),
    GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    sizeof(GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX),
    utf8_codec::ascii_hex_to_int,
    nullptr,  // init_udata: UTF-8 has no byte order and keeps no per-handle data
    nullptr,  // save_udata
    nullptr,  // restore_udata
    utf8_codec::read_utf8_char,
    nullptr,  // read_wchar
    utf8_codec::output_utf8_char,
    nullptr,  // output_wchar
    nullptr,  // output_reset: UTF-8 has no closing sequence
    utf8_codec::utf8_inc_to_ucs4,
    utf8_codec::ucs4_to_utf8_inc,
};
