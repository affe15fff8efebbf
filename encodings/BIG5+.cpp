// The BIG5+ codec's descriptor: its texts and the operations of
// BIG5+_ops.h.
#include "encodings/BIG5+.h"

#include "encodings/BIG5+_ops.h"

namespace {

const uint32_t GENERIC_UCS4_NON_ID_CHARS[] = {0x3F};
const uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};
const uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D};

}  // namespace

const encoding_desc big5p_desc = {
    GENERIC_UCS4_NON_ID_CHARS,
    sizeof(GENERIC_UCS4_NON_ID_CHARS),
    GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    sizeof(GENERIC_NON_ID_UCS4_REPLACE_PREFIX),
    GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    sizeof(GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX),
    big5p_codec::ascii_hex_to_int,
    nullptr,  // init_udata: BIG5+ keeps no per-handle data
    nullptr,  // save_udata
    nullptr,  // restore_udata
    big5p_codec::read_big5p_char,
    nullptr,  // read_wchar
    big5p_codec::output_big5p_char,
    nullptr,  // output_wchar
    nullptr,  // output_reset
    big5p_codec::big5p_inc_to_ucs4,
    big5p_codec::ucs4_to_big5p_inc,
};
