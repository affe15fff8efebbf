// The conversion driver: the POSIX iconv contract over two encoding
// descriptors, one whole character at a time.
#include <cerrno>

#include "generic_iconv/generic_iconv_internal.h"

namespace {

// One character's stand-in output.
struct to_inc_list {
  uint32_t incs[GENERIC_ICONV_MAX_TO_INCS];
  size_t count;
};

// Translates an accepted from-inc through UCS-4 into to-incs. Returns false
// when either translation fails; the character is then illegal input.
bool translate(generic_iconv_state *st, uint32_t inc, to_inc_list *list) {
  const inc_to_ucs4_fn to_ucs4 =
      st->inc_to_ucs4_hook != nullptr ? st->inc_to_ucs4_hook : st->from_enc->inc_to_ucs4;
  uint32_t ucs4[GENERIC_ICONV_MAX_UCS4];
  uint64_t ucs4_len = 0;
  if (to_ucs4(ucs4, &ucs4_len, inc) <= 0) return false;
  const int bytes = st->to_enc->ucs4_to_inc(list->incs, ucs4, ucs4_len);
  if (bytes <= 0) return false;
  list->count = static_cast<size_t>(bytes) / sizeof(uint32_t);
  return true;
}

// Codes held by restoration while neither restoration bit is set any more are
// written before anything later in the input, so the output keeps the order
// of the input.
bool write_orphaned_held_codes(generic_iconv_state *st, char **outbuf, size_t *outbytesleft) {
  if (st->restore_buf_len == 0 || (st->conv_flags & GENERIC_ICONV_RESTORE_BITS) != 0) return true;
  return generic_iconv_write_held(st, outbuf, outbytesleft);
}

}  // namespace

size_t _generic_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft) {
  if (st == nullptr) {
    errno = EBADF;
    return GENERIC_ICONV_FAILED;
  }
  if (inbuf == nullptr || *inbuf == nullptr) return generic_iconv_reset(st, outbuf, outbytesleft);

  st->num_non_identical = 0;
  st->_errno = 0;
  errno = 0;

  if (*inbytesleft != 0 && *outbytesleft != 0 &&
      write_orphaned_held_codes(st, outbuf, outbytesleft)) {
    for (;;) {
      if (st->conv_flags & GENERIC_ICONV_RESTORE_BITS) {
        const auto outcome =
            generic_iconv_restore_attempt(st, inbuf, inbytesleft, outbuf, outbytesleft);
        if (outcome == generic_iconv_restore_outcome::held ||
            outcome == generic_iconv_restore_outcome::no_room)
          break;
        if (outcome == generic_iconv_restore_outcome::restored) {
          if (*inbytesleft == 0 || *outbytesleft == 0) break;
          continue;
        }
      }

      const unsigned char *in = reinterpret_cast<const unsigned char *>(*inbuf);
      uint32_t inc = 0;
      const int read = st->from_enc->read_char(st, in, *inbytesleft, &inc);
      size_t length = read > 0 ? static_cast<size_t>(read) : 0;
      to_inc_list list;

      if (st->_errno == 0 && inc == 0) {
        // NUL bypasses translation; a one-shot conversion ends at it unless
        // told to skip it.
        if (!st->via_iconvstr) {
          list.incs[0] = 0;
          list.count = 1;
        } else if (st->conv_flags & SKIP_NUL) {
          list.count = 0;
        } else {
          break;
        }
      } else if (st->_errno == 0 && !translate(st, inc, &list)) {
        st->_errno = EILSEQ;
      }

      if (st->_errno != 0) {
        const bool incomplete = st->_errno == EINVAL;
        if (incomplete && !st->via_iconvstr) break;
        if (!incomplete && st->_errno != EILSEQ) break;
        if (!generic_iconv_replace_illegal(st, in, length, list.incs, &list.count)) break;
        // An incomplete final character of a one-shot conversion is replaced
        // together with the rest of the input.
        if (incomplete) length = *inbytesleft;
      }

      // A character whose output failed is not consumed: E2BIG, or whatever
      // else the writer recorded, ends the call before the commit.
      generic_iconv_write_incs(st, list.incs, list.count, outbuf, outbytesleft);
      if (st->_errno != 0) break;

      *inbuf += length;
      *inbytesleft -= length;
      st->saved_bytes_len = 0;
      if (*inbytesleft == 0 || *outbytesleft == 0) break;
    }
  }

  if (st->_errno != 0) {
    errno = st->_errno;
    return GENERIC_ICONV_FAILED;
  }
  if (*inbytesleft != 0 && *outbytesleft == 0) {
    st->_errno = E2BIG;
    errno = E2BIG;
    return GENERIC_ICONV_FAILED;
  }
  return st->num_non_identical;
}
