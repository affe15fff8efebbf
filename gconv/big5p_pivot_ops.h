// The pair BIG5+ -> pivot, bound at compile time for the engine's loop, and
// its run kernel: runs of ordinary characters
// converted at once. Each character of a run gives exactly what reading it
// with the BIG5+ codec, translating it and writing it with the pivot codec
// gives: an ASCII byte other than NUL its own value, a lead and a trail byte
// whose row in the table holds their code the row's code point. Anything
// else (NUL, a byte that is neither, a pair without a row, a lead byte at the
// end of the input, output without room for a whole character) ends the run
// before it, for the loop's character-by-character path.
#ifndef GCONV_BIG5P_PIVOT_OPS_H
#define GCONV_BIG5P_PIVOT_OPS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encodings/BIG5+_ops.h"
#include "gconv/pivot_ops.h"
#include "generic_iconv/generic_iconv_driver.h"
#include "generic_iconv/generic_iconv_pair.h"

namespace big5p_pivot {
namespace {

// Blocks of 16 ASCII bytes without NUL, 16 bytes in and 64 out, while input
// and room last; stops before the first block that holds any other byte.
inline void convert_ascii_blocks(const unsigned char *&p, const unsigned char *end,
                                 unsigned char *&o, const unsigned char *o_end) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16 && o_end - o >= 64) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, zero))) != 0) break;
    const __m128i lo = _mm_unpacklo_epi8(v, zero);
    const __m128i hi = _mm_unpackhi_epi8(v, zero);
    // Host order is little-endian wherever SSE2 exists.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi16(lo, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16), _mm_unpackhi_epi16(lo, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 32), _mm_unpacklo_epi16(hi, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 48), _mm_unpackhi_epi16(hi, zero));
    p += 16;
    o += 64;
  }
#else
  (void)p;
  (void)end;
  (void)o;
  (void)o_end;
#endif
}

// Converts characters from p while each of them starts before lim. Every
// character takes one or two bytes in and four out, so a stretch whose
// characters start within (room / 4) bytes of its start fits in the room,
// which no character needs to check. Returns false at the first character
// the run does not handle.
inline bool convert_stretch(const unsigned char *&p, const unsigned char *lim,
                            const unsigned char *end, unsigned char *&o) {
  while (p < lim) {
    const unsigned b0 = *p;
    uint32_t code_point = b0;
    size_t length = 1;
    if (b0 >= 0x80) {
      if (end - p < 2 || !big5p_codec::is_lead_byte(b0) || !big5p_codec::is_trail_byte(p[1]) ||
          !big5p_codec::big5p_to_ucs4((b0 << 8) | p[1], &code_point))
        return false;
      length = 2;
    } else if (b0 == 0) {
      return false;
    }
    std::memcpy(o, &code_point, sizeof(code_point));
    p += length;
    o += sizeof(code_point);
  }
  return true;
}

// The pair's run kernel (generic_iconv_pair.h): the adapter's own, of BIG5+
// to its pivot, which no module converts. It reads nothing of the handle,
// so engine_call.h calls it without one (docs/kernels.md).
struct kernel {
  static bool convert_run(generic_iconv_state *, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(in);
    const unsigned char *const end = p + in_left;
    unsigned char *o = reinterpret_cast<unsigned char *>(out);
    const unsigned char *const o_end = o + out_left;
    for (;;) {
      convert_ascii_blocks(p, end, o, o_end);
      const auto stretch =
          std::min(static_cast<size_t>(end - p), static_cast<size_t>(o_end - o) / 4);
      if (stretch == 0 || !convert_stretch(p, p + stretch, end, o)) break;
    }
    return generic_iconv_end_run(p, o, in, in_left, out, out_left);
  }
};

// The pair BIG5+ -> pivot with the kernel, and without it (every character
// through the operations one at a time).
using pair = generic_iconv_pair<big5p_codec::ops, pivot_codec::ops, kernel>;
using plain_pair = generic_iconv_pair<big5p_codec::ops, pivot_codec::ops>;

}  // namespace
}  // namespace big5p_pivot

#endif
