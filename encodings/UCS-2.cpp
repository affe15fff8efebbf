// The UCS-2BE codec in the to-role: checking code points for UCS-2 and
// writing them as two bytes, high byte first, with no byte-order mark.
#include "encodings/UCS-2.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>

#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"

namespace {

const uint32_t GENERIC_UCS4_NON_ID_CHARS[] = {0x3F};
const uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};
const uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D};

int init_unicode_udata(void **udata) {
  if (*udata == nullptr) {
    void *record = std::malloc(sizeof(unicode_udata));
    if (record == nullptr) {
      errno = ENOMEM;
      return -1;
    }
    *udata = record;
  }
  auto *rec = static_cast<unicode_udata *>(*udata);
  rec->endianness_assigned = 0;
  rec->little_endian = 0;
  rec->bom_written = 0;
  return 1;
}

// UCS-2BE: big-endian, and no byte-order mark is ever due.
void assign_endianness(unicode_udata *rec) {
  rec->endianness_assigned = 1;
  rec->little_endian = 0;
  rec->bom_written = 1;
}

int ucs4_to_ucs2_inc(uint32_t *inc, const uint32_t *ucs4, uint64_t ucs4_len) {
  assert(ucs4_len == sizeof(unsigned));
  const uint32_t code_point = *ucs4;
  if (code_point >= 0xFFFE || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  *inc = code_point;
  return static_cast<int>(sizeof(uint32_t));
}

int output_ucs2_char(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                     uint64_t outbytesleft) {
  auto *rec = static_cast<unicode_udata *>(st->to_enc_udata);
  if (rec->endianness_assigned == 0) assign_endianness(rec);
  if (outbytesleft < 2) {
    st->_errno = E2BIG;
    return 0;
  }
  const auto high = static_cast<unsigned char>(inc >> 8);
  const auto low = static_cast<unsigned char>(inc);
  out[0] = rec->little_endian ? low : high;
  out[1] = rec->little_endian ? high : low;
  return 2;
}

int ascii_hex_to_int(int c) { return ascii_hex_digit_value(c); }

}  // namespace

const encoding_desc ucs2be_desc = {
    GENERIC_UCS4_NON_ID_CHARS,
    sizeof(GENERIC_UCS4_NON_ID_CHARS),
    GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    sizeof(GENERIC_NON_ID_UCS4_REPLACE_PREFIX),
    GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    sizeof(GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX),
    ascii_hex_to_int,
    init_unicode_udata,
    nullptr,  // save_udata
    nullptr,  // restore_udata
    nullptr,  // read_char: UCS-2 is never read by this module
    nullptr,  // read_wchar
    output_ucs2_char,
    nullptr,  // output_wchar
    nullptr,  // output_reset: UCS-2BE has no closing sequence
    nullptr,  // inc_to_ucs4: UCS-2 is never read by this module
    ucs4_to_ucs2_inc,
};
