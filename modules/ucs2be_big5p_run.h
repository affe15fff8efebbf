// Runs of ordinary characters converted from UCS-2BE to BIG5+ at once, for
// the module's bound conversion loop (convert_run of its operations; see
// generic_iconv_has_convert_run). Each character gives exactly what reading
// it with ucs2be_desc, translating it and writing it with big5p_desc would:
// a unit below 0x80 other than NUL gives its byte, any other unit with a
// BIG5+ code gives the code's lead and trail byte. Anything else (NUL, a
// unit without a code, which takes in surrogates, U+FFFE, U+FFFF and
// U+FFFD, since the reverse index holds only characters; a lone byte at the
// end of the input; output without room for two bytes) ends the run before
// it, for the loop's character-by-character path.
//
// Blocks of 16 ASCII units are narrowed at once with SSE2 (the x86-64
// baseline, so no run-time choice is needed); everything else goes one unit
// at a time through the reverse index.
#ifndef MODULES_UCS2BE_BIG5P_RUN_H
#define MODULES_UCS2BE_BIG5P_RUN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encodings/unicode_big5p_tab.h"
#include "generic_iconv/generic_iconv.h"

namespace ucs2be_big5p {
namespace {

// The BIG5+ code of a unit of 0x80 or more, or 0 when it has none.
inline uint32_t code_of(uint32_t unit) {
  return unicode_big5p_pages[unicode_big5p_page_of[unit >> 8]][unit & 0xFF];
}

// Narrows blocks of 16 units below 0x80 without NUL, 32 bytes in and 16
// out, while input and room last; stops before the first block that holds
// any other unit.
inline void narrow_ascii_blocks(const unsigned char *&p_cursor, const unsigned char *end,
                                unsigned char *&o_cursor, const unsigned char *o_end) {
#if defined(__SSE2__)
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 32 && o_end - o >= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    // Big-endian units: swap each unit's bytes, so that a unit is a 16-bit
    // lane whose value is the code point.
    const __m128i ua = _mm_or_si128(_mm_srli_epi16(a, 8), _mm_slli_epi16(a, 8));
    const __m128i ub = _mm_or_si128(_mm_srli_epi16(b, 8), _mm_slli_epi16(b, 8));
    const __m128i any_high = _mm_and_si128(_mm_or_si128(ua, ub), high_bits);
    const __m128i nul = _mm_or_si128(_mm_cmpeq_epi16(ua, zero), _mm_cmpeq_epi16(ub, zero));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any_high, zero)) != 0xFFFF || _mm_movemask_epi8(nul) != 0)
      break;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(ua, ub));
    p += 32;
    o += 16;
  }
  p_cursor = p;
  o_cursor = o;
#else
  (void)p_cursor;
  (void)end;
  (void)o_cursor;
  (void)o_end;
#endif
}

inline bool convert_run(generic_iconv_state *, char *&in, size_t &in_left, char *&out,
                        size_t &out_left) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(in);
  const unsigned char *const end = p + (in_left & ~size_t{1});
  unsigned char *o = reinterpret_cast<unsigned char *>(out);
  const unsigned char *const o_end = o + out_left;

  for (;;) {
    narrow_ascii_blocks(p, end, o, o_end);
    // Every unit writes at most two bytes, so a stretch of (room / 2) units
    // fits without a check per unit.
    size_t units = static_cast<size_t>(end - p) / 2;
    if (units > static_cast<size_t>(o_end - o) / 2) units = static_cast<size_t>(o_end - o) / 2;
    if (units > 64) units = 64;  // back to the blocks soon after ASCII resumes
    if (units == 0) break;
    const unsigned char *const lim = p + 2 * units;
    bool whole = true;
    while (p < lim) {
      const uint32_t unit = (uint32_t{p[0]} << 8) | p[1];
      if (unit < 0x80) {
        if (unit == 0) {
          whole = false;
          break;
        }
        *o++ = static_cast<unsigned char>(unit);
      } else {
        const uint32_t code = code_of(unit);
        if (code == 0) {
          whole = false;
          break;
        }
        o[0] = static_cast<unsigned char>(code >> 8);
        o[1] = static_cast<unsigned char>(code);
        o += 2;
      }
      p += 2;
    }
    if (!whole) break;
  }

  const auto consumed = static_cast<size_t>(p - reinterpret_cast<const unsigned char *>(in));
  if (consumed == 0) return false;
  in += consumed;
  in_left -= consumed;
  const auto written = static_cast<size_t>(o - reinterpret_cast<unsigned char *>(out));
  out += written;
  out_left -= written;
  return true;
}

}  // namespace
}  // namespace ucs2be_big5p

#endif
