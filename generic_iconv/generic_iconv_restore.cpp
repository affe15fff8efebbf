// Restoration of hexadecimal strings (IL-- or NI-- and two digits) found in
// the input to the single byte they stand for.
//
// The codes of a possible string (the candidate) live in the handle's
// restore_buf, so that a string split across calls is still found. The
// result must not depend on where the input is cut: codes held from an
// earlier call are treated as the characters they were. When a candidate
// fails, only its first code and the held codes after it that cannot begin a
// string are written as text, and matching starts again at the next held
// code, as one call over the same characters would convert the candidate's
// first character and try again at the next.
#include <cassert>
#include <cerrno>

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

// Whether the held codes still form the start of a string under the
// handle's flags (which may have changed since they were held).
bool held_codes_match(const generic_iconv_state *st) {
  if (st->restore_buf_len == 0) return true;
  const uint32_t *prefix = choose_prefix(st, st->restore_buf[0]);
  if (prefix == nullptr) return false;
  for (size_t pos = 1; pos < st->restore_buf_len; ++pos)
    if (!fits_at(st, prefix, pos, st->restore_buf[pos])) return false;
  return true;
}

// How matching the candidate against the input ended.
enum class match_end {
  complete,      // six codes: a whole string
  out_of_input,  // the input ran out inside a possible string
  incomplete,    // the input ends inside the character after the candidate
  mismatch,      // the candidate is no string
};

// Extends the held codes with characters read at in/in_left while they may
// still be a string; the codes read are appended to restore_buf and in moves
// past them (both undone by the caller on a mismatch).
match_end match_candidate(generic_iconv_state *st, char *&in, size_t &in_left) {
  if (!held_codes_match(st)) return match_end::mismatch;
  const uint32_t *prefix =
      st->restore_buf_len != 0 ? choose_prefix(st, st->restore_buf[0]) : nullptr;
  while (st->restore_buf_len < GENERIC_ICONV_HEX_STRING_LEN) {
    if (in_left == 0) return match_end::out_of_input;
    uint32_t code = 0;
    const int len =
        st->from_enc->read_char(st, reinterpret_cast<const unsigned char *>(in), in_left, &code);
    if (st->_errno != 0 || len <= 0) {
      // A candidate met by the end of the input inside a character is held
      // for the call that brings the rest of the character. A one-shot
      // conversion replaces such a character instead.
      const bool incomplete = st->_errno == EINVAL && st->restore_buf_len != 0 && !st->via_iconvstr;
      st->_errno = 0;
      return incomplete ? match_end::incomplete : match_end::mismatch;
    }
    if (prefix == nullptr) prefix = choose_prefix(st, code);
    if (prefix == nullptr || !fits_at(st, prefix, st->restore_buf_len, code))
      return match_end::mismatch;
    st->restore_buf[st->restore_buf_len++] = code;
    in += len;
    in_left -= static_cast<size_t>(len);
  }
  return match_end::complete;
}

// The number of leading held codes to write as text once the candidate has
// failed: its first code, and the codes after it that cannot begin a string.
size_t failed_lead(const generic_iconv_state *st) {
  size_t count = 1;
  while (count < st->restore_buf_len && choose_prefix(st, st->restore_buf[count]) == nullptr)
    ++count;
  return count;
}

}  // namespace

generic_iconv_restore_outcome generic_iconv_restore_attempt(generic_iconv_state *st,
                                                            generic_iconv_cursor &cur) {
  using outcome = generic_iconv_restore_outcome;
  for (;;) {
    const size_t held = st->restore_buf_len;
    char *in = cur.in;
    size_t in_left = cur.in_left;
    switch (match_candidate(st, in, in_left)) {
      case match_end::complete:
        // The driver starts a character only with output room left, and
        // nothing has been written since, so the byte always fits.
        assert(cur.out_left != 0);
        *cur.out++ = static_cast<char>(toDecml(st, st->restore_buf[4], st->restore_buf[5]));
        --cur.out_left;
        st->hex_restored = 1;
        st->restore_buf_len = 0;
        cur.in = in;
        cur.in_left = in_left;
        return outcome::restored;
      case match_end::out_of_input:
        cur.in = in;
        cur.in_left = in_left;
        return outcome::held;
      case match_end::incomplete:
        st->_errno = EINVAL;
        cur.in = in;
        cur.in_left = in_left;
        return outcome::incomplete;
      case match_end::mismatch:
        break;
    }

    // No string: the codes read in this attempt are read again.
    st->restore_buf_len = held;
    if (held == 0) return outcome::no_string;
    if (!generic_iconv_write_held(st, failed_lead(st), cur.out, cur.out_left))
      return outcome::no_room;
    // Matching starts again at the first code still held, or at the cursor.
    if (cur.out_left == 0) return outcome::restored;
  }
}
