// The C library's pivot format as an encoding of the engine: one 32-bit code
// point per character in host byte order, read and written with memcpy
// (the caller's buffer may be unaligned). A character's inc is its code
// point, so both translations are the identity. The record ops binds these
// operations into the adapter's pairs at compile time (generic_iconv_pair.h);
// pivot_desc holds them for the engine's helpers that reach an encoding
// through the handle.
#ifndef GCONV_PIVOT_OPS_H
#define GCONV_PIVOT_OPS_H

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"

namespace pivot_codec {
namespace {

constexpr uint64_t PIVOT_BYTES = 4;

inline int read_pivot_char(generic_iconv_state *st, const unsigned char *inbuf,
                           uint64_t inbytesleft, uint32_t *inc) {
  if (inbytesleft < PIVOT_BYTES) {
    st->_errno = EINVAL;
    return 0;
  }
  std::memcpy(inc, inbuf, PIVOT_BYTES);
  return static_cast<int>(PIVOT_BYTES);
}

inline int pivot_inc_to_ucs4(uint32_t *ucs4, uint64_t *ucs4_len, uint32_t inc) {
  *ucs4 = inc;
  *ucs4_len = sizeof(uint32_t);
  return static_cast<int>(sizeof(uint32_t));
}

inline int ucs4_to_pivot_inc(uint32_t *incs, const uint32_t *ucs4, uint64_t ucs4_len) {
  assert(ucs4_len == sizeof(uint32_t));
  (void)ucs4_len;
  incs[0] = ucs4[0];
  return static_cast<int>(sizeof(uint32_t));
}

inline int output_pivot_char(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                             uint64_t outbytesleft) {
  if (outbytesleft < PIVOT_BYTES) {
    st->_errno = E2BIG;
    return 0;
  }
  std::memcpy(out, &inc, PIVOT_BYTES);
  return static_cast<int>(PIVOT_BYTES);
}

}  // namespace
}  // namespace pivot_codec

extern const encoding_desc pivot_desc;

namespace pivot_codec {
namespace {

// The pivot's record for a pair (generic_iconv_pair.h).
struct ops {
  using udata = generic_iconv_no_udata;
  static const encoding_desc &desc() { return pivot_desc; }
  static constexpr read_char_fn read_char = read_pivot_char;
  static constexpr inc_to_ucs4_fn inc_to_ucs4 = pivot_inc_to_ucs4;
  static constexpr ucs4_to_inc_fn ucs4_to_inc = ucs4_to_pivot_inc;
  static constexpr output_char_fn output_char = output_pivot_char;
};

}  // namespace
}  // namespace pivot_codec

#endif
