// BIG5+ into the pivot through the module's engine. Every character of
// BIG5+ is one UCS-2 code unit (the mapping table holds only BMP values, no
// surrogates), so one character of output room is four pivot bytes and two
// UCS-2BE bytes, and the engine is handed exactly as much UCS-2BE room as
// the pivot output has left.
#include "gconv/big5p_to_internal.h"

#include <gconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"

namespace {

constexpr size_t FAILED = static_cast<size_t>(-1);
constexpr size_t PIVOT_BYTES = 4;
constexpr size_t UCS2_BYTES = 2;
// Characters converted per engine call; the UCS-2BE buffer is on the stack.
constexpr size_t CHUNK_CHARS = 2048;

bool set_flags(void *cd, int flags) { return _icv_iconvctl(cd, CTL_SET_FLAGS, &flags) == 0; }

// Writes the UCS-2BE units in [from, to) as host-order 32-bit code points.
unsigned char *widen(const unsigned char *from, const unsigned char *to, unsigned char *out) {
  for (; from + 1 < to; from += UCS2_BYTES, out += PIVOT_BYTES) {
    const uint32_t code_point = static_cast<uint32_t>(from[0]) << 8 | from[1];
    std::memcpy(out, &code_point, PIVOT_BYTES);
  }
  return out;
}

// Lets the engine's discard policy skip the illegal sequences at *in, each
// one as long as the BIG5+ reader reports it; one byte of output room makes
// the engine stop again at the next character. False if nothing moved.
bool discard_illegal(void *cd, const unsigned char **in, const unsigned char *in_end) {
  if (!set_flags(cd, ILLEGAL_DISCARD)) return false;
  char *src = const_cast<char *>(reinterpret_cast<const char *>(*in));
  size_t src_left = static_cast<size_t>(in_end - *in);
  unsigned char unused[UCS2_BYTES];
  char *dst = reinterpret_cast<char *>(unused);
  size_t dst_left = 1;
  _icv_iconv(cd, &src, &src_left, &dst, &dst_left);
  const bool moved = reinterpret_cast<const unsigned char *>(src) != *in;
  *in = reinterpret_cast<const unsigned char *>(src);
  return set_flags(cd, 0) && moved;
}

}  // namespace

bool big5p_converter_open(big5p_converter *conv, bool ignore_errors) {
  conv->cd = _icv_open_attr(0, nullptr);
  conv->ignore_errors = ignore_errors;
  return conv->cd != generic_iconv_failed_handle();
}

void big5p_converter_close(big5p_converter *conv) { _icv_close(conv->cd); }

int big5p_to_internal(const big5p_converter *conv, const unsigned char **in,
                      const unsigned char *in_end, unsigned char **out, unsigned char *out_end,
                      size_t *discarded) {
  bool any_discarded = false;
  for (;;) {
    if (*in == in_end) return any_discarded ? __GCONV_ILLEGAL_INPUT : __GCONV_EMPTY_INPUT;
    const size_t room = static_cast<size_t>(out_end - *out) / PIVOT_BYTES;
    if (room == 0) return __GCONV_FULL_OUTPUT;

    unsigned char ucs2[CHUNK_CHARS * UCS2_BYTES];
    char *src = const_cast<char *>(reinterpret_cast<const char *>(*in));
    size_t src_left = static_cast<size_t>(in_end - *in);
    char *dst = reinterpret_cast<char *>(ucs2);
    size_t dst_left = std::min(room, CHUNK_CHARS) * UCS2_BYTES;
    const size_t result = _icv_iconv(conv->cd, &src, &src_left, &dst, &dst_left);
    const int error = result == FAILED ? errno : 0;

    const bool moved = reinterpret_cast<const unsigned char *>(src) != *in;
    *in = reinterpret_cast<const unsigned char *>(src);
    *out = widen(ucs2, reinterpret_cast<unsigned char *>(dst), *out);

    if (error == 0) continue;
    if (error == E2BIG) {
      // The UCS-2BE room always holds a character, so a stop without
      // progress would repeat for ever.
      if (!moved) return __GCONV_ILLEGAL_DESCRIPTOR;
      continue;
    }
    if (error == EINVAL) return __GCONV_INCOMPLETE_INPUT;
    if (error != EILSEQ) return __GCONV_ILLEGAL_DESCRIPTOR;
    if (!conv->ignore_errors) return __GCONV_ILLEGAL_INPUT;
    if (!discard_illegal(conv->cd, in, in_end)) return __GCONV_ILLEGAL_INPUT;
    any_discarded = true;
    ++*discarded;
  }
}
