// The entry points every module built on the engine shares: opening with
// flags, converting, closing, behaviour controls and one-shot conversion.
#include "generic_iconv/iconv_common_impl.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "generic_iconv/generic_iconv.h"

namespace {

// Opens a handle through the module's own _icv_open, keeps its behaviour flags in conv_flags, and
// passes conversion calls on to the engine. The control requests read or change those same flags
// through a table indexed by request code. One-shot conversion strings the other entry points
// together: open, convert, flush, close, with the handle never leaving the call.
constexpr size_t FAILED = static_cast<size_t>(-1);
constexpr uint32_t DISCARD_PAIR = ILLEGAL_DISCARD | NON_ID_DISCARD;
constexpr int ICONVSTR_FLAGS = SKIP_NUL | ILLEGAL_REPLACE_CHARS;

generic_iconv_state *as_state(void *cd) { return static_cast<generic_iconv_state *>(cd); }

uint32_t with_bits(uint32_t flags, uint32_t bits, int on) {
  return on ? flags | bits : flags & ~bits;
}

// The control requests, indexed by request code; entry 0 is unsupported.
int ctl_unsupported(generic_iconv_state *, int *) {
  errno = ENOTSUP;
  return -1;
}
int ctl_get_flags(generic_iconv_state *st, int *arg) {
  *arg = static_cast<int>(st->conv_flags);
  return 0;
}
// Either discard bit alone gives 1, although the setter changes both together.
int ctl_get_discard(generic_iconv_state *st, int *arg) {
  *arg = (st->conv_flags & DISCARD_PAIR) != 0;
  return 0;
}
int ctl_get_transliterate(generic_iconv_state *st, int *arg) {
  *arg = (st->conv_flags & NON_ID_TRANSLITERATE) != 0;
  return 0;
}
// Replaces the whole flag word, so a bit missing from *arg is cleared. Codes already held for
// restoration are checked against the new flags when matching resumes.
int ctl_set_flags(generic_iconv_state *st, int *arg) {
  st->conv_flags = static_cast<uint32_t>(*arg);
  return 0;
}
int ctl_set_discard(generic_iconv_state *st, int *arg) {
  st->conv_flags = with_bits(st->conv_flags, DISCARD_PAIR, *arg);
  return 0;
}
int ctl_set_transliterate(generic_iconv_state *st, int *arg) {
  st->conv_flags = with_bits(st->conv_flags, NON_ID_TRANSLITERATE, *arg);
  return 0;
}
int ctl_get_reserved(generic_iconv_state *st, int *arg) {
  *arg = st->ctl_reserved;
  return 0;
}

using ctl_fn = int (*)(generic_iconv_state *, int *);
const ctl_fn CTL_REQUESTS[8] = {ctl_unsupported,       ctl_get_flags,   ctl_get_discard,
                                ctl_get_transliterate, ctl_set_flags,   ctl_set_discard,
                                ctl_set_transliterate, ctl_get_reserved};

}  // namespace

// The failed-handle value is no state record, so flags are stored only after a successful open.
void *_icv_open_attr(int conv_flags, void *reserved) {
  (void)reserved;
  void *cd = _icv_open();
  if (cd != generic_iconv_failed_handle())
    as_state(cd)->conv_flags = static_cast<uint32_t>(conv_flags);
  return cd;
}

size_t _icv_iconv(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft) {
  return _generic_iconv(as_state(cd), inbuf, inbytesleft, outbuf, outbytesleft);
}

void _icv_close(void *cd) {
  if (cd == nullptr) {
    errno = EBADF;
    return;
  }
  // The per-encoding data is reached through the record, so it must be released before the record
  // itself.
  _generic_iconv_close(as_state(cd));
  std::free(cd);
}

int _icv_iconvctl(void *cd, int request, void *arg) {
  assert(cd != NULL && arg != NULL);
  const unsigned code = static_cast<unsigned>(request);
  // The cast turns a negative request into a large number, so this one comparison rejects -1 as
  // well as 8.
  if (code >= sizeof(CTL_REQUESTS) / sizeof(CTL_REQUESTS[0]))
    return ctl_unsupported(nullptr, nullptr);
  return CTL_REQUESTS[code](as_state(cd), static_cast<int *>(arg));
}

size_t _icv_iconvstr(char *input, size_t *input_len, char *output, size_t *output_len,
                     int str_flags) {
  // Bits of str_flags outside the mask are dropped without an error.
  void *cd = _icv_open_attr(str_flags & ICONVSTR_FLAGS, nullptr);
  if (cd == generic_iconv_failed_handle()) return FAILED;
  generic_iconv_state *st = as_state(cd);
  // Must be set before converting: restoration then does not hold a candidate string when the
  // input ends inside a character.
  st->via_iconvstr = 1;

  char *in = input;
  char *out = output;
  size_t result = _icv_iconv(cd, &in, input_len, &out, output_len);
  // Copied now because the flushing call below resets st->_errno.
  const int error = st->_errno;
  if (error == 0) {
    // A null input makes this a reset that writes out held codes; if they do not fit, the whole
    // conversion fails. After E2BIG no flush is tried.
    if (_icv_iconv(cd, nullptr, input_len, &out, output_len) == FAILED) result = FAILED;
  } else if (error == EILSEQ || error == EINVAL) {
    // Flush what the handle holds, but report the conversion's own error.
    _icv_iconv(cd, nullptr, input_len, &out, output_len);
    errno = error;
  }
  _icv_close(cd);
  return result;
}
