// The UCS-2BE codec's descriptor: its texts and the operations of
// UCS-2_ops.h.
#include "encodings/UCS-2.h"

#include "encodings/UCS-2_ops.h"

namespace {

const uint32_t GENERIC_UCS4_NON_ID_CHARS[] = {0x3F};
const uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};
const uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D};

}  // namespace

const encoding_desc ucs2be_desc = {
    GENERIC_UCS4_NON_ID_CHARS,
    sizeof(GENERIC_UCS4_NON_ID_CHARS),
    GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    sizeof(GENERIC_NON_ID_UCS4_REPLACE_PREFIX),
    GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    sizeof(GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX),
    ucs2_codec::ascii_hex_to_int,
    ucs2_codec::init_unicode_udata,
    nullptr,  // save_udata
    nullptr,  // restore_udata
    ucs2_codec::read_ucs2_char,
    nullptr,  // read_wchar
    ucs2_codec::output_ucs2_char,
    nullptr,  // output_wchar
    nullptr,  // output_reset: UCS-2BE has no closing sequence
    ucs2_codec::ucs2_inc_to_ucs4,
    ucs2_codec::ucs4_to_ucs2_inc,
};
