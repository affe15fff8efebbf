// Runs of ordinary characters converted from BIG5+ to UCS-2BE at once, for
// the module's bound conversion loop (convert_run of its operations; see
// generic_iconv_has_convert_run). Each character gives exactly what reading
// it with big5p_desc, translating it and writing it with ucs2be_desc would:
// an ASCII byte other than NUL gives 0x00 and the byte, a lead and a trail
// byte whose row in the table holds their code give the row's code point
// where UCS-2 can hold it. Anything else (NUL, a byte that is neither, a pair
// without a row or without a UCS-2 code, a lead byte at the end of the input,
// output without room for a whole character, output whose byte order the
// first write has not settled yet) ends the run before it, for the loop's
// character-by-character path.
#ifndef MODULES_BIG5P_UCS2BE_RUN_H
#define MODULES_BIG5P_UCS2BE_RUN_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/generic_iconv.h"

namespace big5p_ucs2be {
namespace {

// True when ucs2be_desc's writer has settled the byte order (big-endian)
// with its first write; before that the first character goes through the
// writer, which settles it.
inline bool output_order_settled(const generic_iconv_state *st) {
  const auto *rec = static_cast<const unicode_udata *>(st->to_enc_udata);
  return rec != nullptr && rec->endianness_assigned != 0 && rec->little_endian == 0;
}

// Converts blocks of 16 ASCII bytes without NUL, 16 bytes in and 32 out,
// while input and room last; stops before the first block that holds any
// other byte.
inline void convert_ascii_blocks(const unsigned char *&p, const unsigned char *end,
                                 unsigned char *&o, const unsigned char *o_end) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16 && o_end - o >= 32) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, zero))) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(zero, v));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16), _mm_unpackhi_epi8(zero, v));
    p += 16;
    o += 32;
  }
#else
  (void)p;
  (void)end;
  (void)o;
  (void)o_end;
#endif
}

// The UCS-2 code of a two-byte BIG5+ character (lead byte b0 and trail byte
// b1), through the same lookup and the same check for UCS-2 as the codecs'
// operations; false when the pair is not a character that converts.
inline bool translate_pair(unsigned b0, unsigned b1, uint32_t &code) {
  if (!big5p_codec::is_lead_byte(b0) || !big5p_codec::is_trail_byte(b1)) return false;
  uint32_t code_point = 0;
  if (!big5p_codec::big5p_to_ucs4((b0 << 8) | b1, &code_point)) return false;
  return ucs2_codec::ucs4_to_ucs2_inc(&code, &code_point, sizeof(uint32_t)) > 0;
}

inline void write_code(unsigned char *o, uint32_t code) {
  o[0] = static_cast<unsigned char>(code >> 8);
  o[1] = static_cast<unsigned char>(code);
}

// Converts characters from p while each of them starts before lim. Every
// character takes one or two bytes in and two out, so the output used from
// the start of the stretch is at most twice the input used; a stretch whose
// characters start within (room / 2) bytes of its start therefore fits in
// the room, which no character needs to check. Returns false at the first
// character the run does not handle.
inline bool convert_stretch(const unsigned char *&p, const unsigned char *lim,
                            const unsigned char *end, unsigned char *&o) {
  while (p < lim) {
    const unsigned b0 = *p;
    if (b0 < 0x80) {
      if (b0 == 0) return false;
      write_code(o, b0);
      ++p;
      o += 2;
      continue;
    }
    uint32_t code = 0;
    if (end - p < 2 || !translate_pair(b0, p[1], code)) return false;
    write_code(o, code);
    p += 2;
    o += 2;
  }
  return true;
}

inline bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                        size_t &out_left) {
  if (!output_order_settled(st)) return false;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(in);
  const unsigned char *const end = p + in_left;
  unsigned char *o = reinterpret_cast<unsigned char *>(out);
  const unsigned char *const o_end = o + out_left;

  for (;;) {
    convert_ascii_blocks(p, end, o, o_end);
    const auto stretch = std::min(static_cast<size_t>(end - p), static_cast<size_t>(o_end - o) / 2);
    if (stretch == 0 || !convert_stretch(p, p + stretch, end, o)) break;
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
}  // namespace big5p_ucs2be

#endif
