// Restoration of hexadecimal strings (IL-- or NI-- and two digits) found in
// the input to the single byte they stand for.
#include <cassert>

#include "generic_iconv/generic_iconv_internal.h"

namespace {

// The byte that the two digit codes of a complete string give.
unsigned char toDecml(const generic_iconv_state *st, uint32_t high, uint32_t low) {
  const int i0 = st->from_enc->hex_to_int(static_cast<int>(high));
  const int i1 = st->from_enc->hex_to_int(static_cast<int>(low));
  assert(i0 != -1 && i1 != -1);
  return static_cast<unsigned char>(i0 * 16 + i1);
}

// The prefix that a candidate starting with first_code may continue, or null.
const uint32_t *choose_prefix(const generic_iconv_state *st, uint32_t first_code) {
  const uint32_t flags = st->conv_flags;
  const encoding_desc *from = st->from_enc;
  if ((flags & NON_ID_RESTORE_HEX) && first_code == from->non_id_prefix[0])
    return from->non_id_prefix;
  if ((flags & ILLEGAL_RESTORE_HEX) && first_code == from->illegal_prefix[0])
    return from->illegal_prefix;
  return nullptr;
}

// Whether code may stand at place pos of a string with this prefix.
bool fits_at(const generic_iconv_state *st, const uint32_t *prefix, size_t pos, uint32_t code) {
  if (pos < 4) return code == prefix[pos];
  return st->from_enc->hex_to_int(static_cast<int>(code)) != -1;
}

}  // namespace

generic_iconv_restore_outcome generic_iconv_restore_attempt(generic_iconv_state *st, char **inbuf,
                                                            size_t *inbytesleft, char **outbuf,
                                                            size_t *outbytesleft) {
  const uint64_t held = st->restore_buf_len;
  const unsigned char *cursor = reinterpret_cast<const unsigned char *>(*inbuf);
  size_t left = *inbytesleft;
  const uint32_t *prefix = nullptr;
  bool is_string = true;

  while (st->restore_buf_len < GENERIC_ICONV_HEX_STRING_LEN && left != 0) {
    uint32_t code = 0;
    const int len = st->from_enc->read_char(st, cursor, left, &code);
    if (st->_errno != 0 || len <= 0) {
      is_string = false;
      break;
    }
    if (prefix == nullptr) {
      prefix = choose_prefix(st, st->restore_buf_len != 0 ? st->restore_buf[0] : code);
      if (prefix == nullptr) {
        is_string = false;
        break;
      }
    }
    if (!fits_at(st, prefix, st->restore_buf_len, code)) {
      is_string = false;
      break;
    }
    st->restore_buf[st->restore_buf_len++] = code;
    cursor += len;
    left -= static_cast<size_t>(len);
  }

  if (is_string && st->restore_buf_len == GENERIC_ICONV_HEX_STRING_LEN) {
    // The driver starts a character only with output room left, and nothing
    // has been written in this attempt, so the byte always fits.
    assert(*outbytesleft != 0);
    **outbuf = static_cast<char>(toDecml(st, st->restore_buf[4], st->restore_buf[5]));
    ++*outbuf;
    --*outbytesleft;
    st->hex_restored = 1;
    *inbuf = reinterpret_cast<char *>(const_cast<unsigned char *>(cursor));
    *inbytesleft = left;
    st->restore_buf_len = 0;
    return generic_iconv_restore_outcome::restored;
  }
  if (is_string) {
    // Out of input inside a possible string: hold it for the next call.
    *inbuf += *inbytesleft;
    *inbytesleft = 0;
    return generic_iconv_restore_outcome::held;
  }

  // Not a string: the codes read in this attempt are read again by the
  // driver; codes held from earlier calls are written out as text first.
  st->restore_buf_len = held;
  st->_errno = 0;
  if (held != 0 && !generic_iconv_write_held(st, outbuf, outbytesleft))
    return generic_iconv_restore_outcome::no_room;
  st->restore_buf_len = 0;
  return generic_iconv_restore_outcome::no_string;
}
