// The BIG5+ codec in the from-role: cutting input into characters,
// validating their bytes, and translating them to UCS-4 through the mapping
// table.
#include "encodings/BIG5+.h"

#include <cassert>
#include <cerrno>

#include "encodings/big5p_unicode_tab.h"
#include "encodings/encoding_common.h"

namespace {

// The high bit of a byte: a single-byte character is below it.
constexpr uint32_t MSB = 0x80;

const uint32_t GENERIC_UCS4_NON_ID_CHARS[] = {0x3F};
const uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};
const uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D};

bool is_lead_byte(unsigned b) { return b >= BIG5P_LEAD_FIRST && b <= BIG5P_LEAD_LAST; }
bool is_trail_byte(unsigned b) { return b >= BIG5P_TRAIL_FIRST && b <= BIG5P_TRAIL_LAST; }

int read_big5p_char(generic_iconv_state *st, const unsigned char *inbuf, uint64_t inbytesleft,
                    uint32_t *inc) {
  assert(st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
  const unsigned b0 = inbuf[0];
  if (b0 < MSB) {
    *inc = b0;
    return 1;
  }
  if (!is_lead_byte(b0)) {
    st->_errno = EILSEQ;
    return 1;
  }
  if (inbytesleft == 1) {
    st->_errno = EINVAL;
    return 0;
  }
  // A lead byte followed by a byte that cannot be a trail byte is one
  // illegal sequence of both bytes.
  const int ret_len = 2;
  if (!is_trail_byte(inbuf[1])) {
    st->_errno = EILSEQ;
    return ret_len;
  }
  assert(ret_len);
  mb_to_inc(inbuf, static_cast<size_t>(ret_len), inc);
  return ret_len;
}

// The row of a two-byte code. The table is the complete grid of lead bytes
// by trail bytes in ascending order, so a pair's row is found by its place in
// the grid; the row's own code is compared with the key, so a code outside
// the grid (0x4041, say) has no row and a table that broke the grid would
// fail the lookup instead of giving another code's value.
bool big5p_to_ucs4(uint32_t key, uint32_t *ucs4) {
  const uint32_t lead = key >> 8;
  const uint32_t trail = key & 0xFF;
  if (lead - BIG5P_LEAD_FIRST > BIG5P_LEAD_LAST - BIG5P_LEAD_FIRST ||
      trail - BIG5P_TRAIL_FIRST > BIG5P_TRAIL_LAST - BIG5P_TRAIL_FIRST)
    return false;
  const big5p_unicode_entry &row =
      big5p_unicode_tab[(lead - BIG5P_LEAD_FIRST) * BIG5P_TRAILS_PER_LEAD +
                        (trail - BIG5P_TRAIL_FIRST)];
  if (row.big5p != key) return false;
  *ucs4 = row.ucs4;
  return true;
}

int big5p_inc_to_ucs4(uint32_t *ucs4, uint64_t *ucs4_len, uint32_t inc) {
  if ((inc >> 24) != 0) return 0;  // four bytes: no BIG5+ character
  assert((inc >> 16) == 0);        // the reader never yields three bytes
  uint32_t code_point = 0;
  if ((inc >> 8) == 0) {
    assert(inc < MSB);
    code_point = inc;
  } else if (!big5p_to_ucs4(inc, &code_point)) {
    return 0;
  }
  *ucs4 = code_point;
  *ucs4_len = sizeof(uint32_t);
  return static_cast<int>(sizeof(uint32_t));
}

int ascii_hex_to_int(int c) { return ascii_hex_digit_value(c); }

}  // namespace

const encoding_desc big5p_desc = {
    GENERIC_UCS4_NON_ID_CHARS,
    sizeof(GENERIC_UCS4_NON_ID_CHARS),
    GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    sizeof(GENERIC_NON_ID_UCS4_REPLACE_PREFIX),
    GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    sizeof(GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX),
    ascii_hex_to_int,
    nullptr,  // init_udata: BIG5+ keeps no per-handle data
    nullptr,  // save_udata
    nullptr,  // restore_udata
    read_big5p_char,
    nullptr,  // read_wchar
    nullptr,  // output_char: BIG5+ is never written by this module
    nullptr,  // output_wchar
    nullptr,  // output_reset
    big5p_inc_to_ucs4,
    nullptr,  // ucs4_to_inc: BIG5+ is never written by this module
};
