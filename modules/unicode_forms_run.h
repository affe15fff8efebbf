// Run kernels of the pairs of BIG5+ and the UTF-16, UTF-32 and UCS-2LE
// forms, made from the UCS-2BE pairs' kernels (modules/big5p_ucs2be_run.h,
// modules/ucs2be_big5p/run.h) at the same CPU level, with the byte order
// and the unit size as parameters:
//
// - Every character BIG5+ reads is in the BMP and no surrogate, so BIG5+ to
//   UTF-16BE gives the bytes BIG5+ to UCS-2BE gives; little-endian output
//   is that with each unit's bytes swapped, and UTF-32 the units widened.
// - The UCS-2BE to BIG5+ kernel converts units 0001-FFFD that are no
//   surrogate and have a BIG5+ code, which each form reads as the same code
//   point; so a little-endian text is converted as its units swapped into a
//   scratch buffer, and a UTF-32 text as its units narrowed into one (up to
//   the first unit above FFFF, which the loop takes).
//
// Each works through the output (or input) in pieces small enough to stay
// in the first-level cache between the two passes. Where a form with a
// byte-order mark has not settled its order yet (nothing read or written on
// the handle since it was opened or reset), the run does not start and the
// loop's character path settles it.
//
// The kernel/state contract (docs/kernels.md): a kernel reads nothing of
// the handle but the per-handle records of its own two codecs, only to see
// whether and in which order it may run, and writes nothing of the handle.
#ifndef MODULES_UNICODE_FORMS_RUN_H
#define MODULES_UNICODE_FORMS_RUN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "encodings/ucs_common.h"
#include "encodings/unicode_forms.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_driver.h"
#include "modules/big5p_ucs2be_run.h"
#include "modules/block_run.h"
#include "modules/cpu_level.h"
#include "modules/ucs2be_big5p/run.h"

namespace unicode_forms_run {
namespace {

using module_cpu::cpu_level;
using unicode_forms::byte_order;

// Bytes of a piece: of output between the kernel and the swapping or
// widening pass, of input in the scratch buffer.
inline constexpr size_t PIECE = 32768;

// The two UCS-2BE kernels at a level, without the handle (neither reads it
// for these forms: the UCS-2BE writer's record is not theirs).
inline bool big5p_to_be16(cpu_level level, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
  using parts = big5p_ucs2be::run_parts;
  return module_run::convert_blocks_and_characters(parts::blocks_of(level), parts::characters, in,
                                                   in_left, out, out_left);
}

inline bool be16_to_big5p(cpu_level level, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
  using parts = ucs2be_big5p::run_parts;
  return module_run::convert_blocks_and_characters(parts::blocks_of(level), parts::characters, in,
                                                   in_left, out, out_left);
}

// Each 16-bit unit of [src, src + bytes) with its bytes swapped, into dst
// (which may be src); bytes is even.
inline void swap_units16(const unsigned char *src, unsigned char *dst, size_t bytes) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= bytes; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i),
                     _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
  }
#endif
  for (; i < bytes; i += 2) {
    const unsigned char high = src[i];
    dst[i] = src[i + 1];
    dst[i + 1] = high;
  }
}

#if defined(__x86_64__)
// The same, 32 bytes at a time with AVX2's byte shuffle.
__attribute__((target("avx2"))) inline void swap_units16_avx2(const unsigned char *src,
                                                              unsigned char *dst, size_t bytes) {
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0,
                                        3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), _mm256_shuffle_epi8(v, swap));
  }
  swap_units16(src + i, dst + i, bytes - i);
}
#endif

#if defined(__x86_64__)
// The same, 64 bytes at a time with AVX-512 BW's byte shuffle.
__attribute__((target("avx512f,avx512bw"))) inline void swap_units16_avx512(
    const unsigned char *src, unsigned char *dst, size_t bytes) {
  const __m512i swap = _mm512_set_epi64(0x0E0F0C0D0A0B0809, 0x0607040502030001, 0x0E0F0C0D0A0B0809,
                                        0x0607040502030001, 0x0E0F0C0D0A0B0809, 0x0607040502030001,
                                        0x0E0F0C0D0A0B0809, 0x0607040502030001);
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64)
    _mm512_storeu_si512(dst + i, _mm512_shuffle_epi8(_mm512_loadu_si512(src + i), swap));
  swap_units16_avx2(src + i, dst + i, bytes - i);
}
#endif

// The swap at a level: AVX2's shuffle from that level up, AVX-512's from
// its level.
inline void swap_units16_at(cpu_level level, const unsigned char *src, unsigned char *dst,
                            size_t bytes) {
#if defined(__x86_64__)
  if (level >= cpu_level::avx512) {
    swap_units16_avx512(src, dst, bytes);
    return;
  }
  if (level >= cpu_level::avx2) {
    swap_units16_avx2(src, dst, bytes);
    return;
  }
#endif
  (void)level;
  swap_units16(src, dst, bytes);
}

// Big-endian 16-bit units widened to 32-bit units of the given order.
template <byte_order Order>
inline void widen_units(const unsigned char *src, unsigned char *dst, size_t units) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= units; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 2 * i));
    __m128i lo, hi;
    if constexpr (Order == byte_order::big) {
      lo = _mm_unpacklo_epi16(zero, v);  // 00 00 high low
      hi = _mm_unpackhi_epi16(zero, v);
    } else {
      v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
      lo = _mm_unpacklo_epi16(v, zero);  // low high 00 00
      hi = _mm_unpackhi_epi16(v, zero);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4 * i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 4 * i + 16), hi);
  }
#endif
  for (; i < units; ++i) {
    const unsigned char high = src[2 * i];
    const unsigned char low = src[2 * i + 1];
    unsigned char *o = dst + 4 * i;
    if constexpr (Order == byte_order::big) {
      o[0] = 0;
      o[1] = 0;
      o[2] = high;
      o[3] = low;
    } else {
      o[0] = low;
      o[1] = high;
      o[2] = 0;
      o[3] = 0;
    }
  }
}

// 32-bit units of the given order narrowed to big-endian 16-bit units, up to
// the first one above FFFF; returns how many were narrowed.
template <byte_order Order>
inline size_t narrow_units(const unsigned char *src, unsigned char *dst, size_t units) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= units; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 4 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 4 * i + 16));
    // The two bytes above the unit's 16 bits, zero in all eight; then each
    // unit's 16 bits, sign-extended so that the signed pack keeps them.
    __m128i high, pa, pb;
    if constexpr (Order == byte_order::big) {
      high = _mm_or_si128(_mm_slli_epi32(a, 16), _mm_slli_epi32(b, 16));
      pa = _mm_srai_epi32(a, 16);
      pb = _mm_srai_epi32(b, 16);
    } else {
      high = _mm_or_si128(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16));
      pa = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
      pb = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) != 0xFFFF) break;
    __m128i v = _mm_packs_epi32(pa, pb);
    if constexpr (Order == byte_order::little)
      v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 2 * i), v);
  }
#endif
  for (; i < units; ++i) {
    const unsigned char *u = src + 4 * i;
    const unsigned char b0 = Order == byte_order::big ? u[0] : u[3];
    const unsigned char b1 = Order == byte_order::big ? u[1] : u[2];
    if ((b0 | b1) != 0) break;
    dst[2 * i] = Order == byte_order::big ? u[2] : u[1];
    dst[2 * i + 1] = Order == byte_order::big ? u[3] : u[0];
  }
  return i;
}

// BIG5+ to 16-bit units of the given order.
template <byte_order Order>
inline bool big5p_to_16(cpu_level level, char *&in, size_t &in_left, char *&out, size_t &out_left) {
  if constexpr (Order == byte_order::big) {
    return big5p_to_be16(level, in, in_left, out, out_left);
  } else {
    // Without blocks, the character path writes little-endian units itself.
    if (big5p_ucs2be::run_parts::blocks_of(level) == nullptr)
      return module_run::convert_blocks_and_characters(nullptr, big5p_ucs2be::convert_scalar<true>,
                                                       in, in_left, out, out_left);
    bool moved = false;
    while (in_left != 0 && out_left >= 2) {
      char *piece = out;
      size_t room = out_left < PIECE ? out_left : PIECE;
      const size_t room_before = room;
      if (!big5p_to_be16(level, in, in_left, out, room)) break;
      moved = true;
      const size_t written = room_before - room;
      out_left -= written;
      swap_units16_at(level, reinterpret_cast<unsigned char *>(piece),
                      reinterpret_cast<unsigned char *>(piece), written);
      if (room >= 2) break;  // stopped at a character, not for room
    }
    return moved;
  }
}

// BIG5+ to 32-bit units of the given order, through big-endian 16-bit units.
template <byte_order Order>
inline bool big5p_to_32(cpu_level level, char *&in, size_t &in_left, char *&out, size_t &out_left) {
  unsigned char scratch[PIECE / 2];
  bool moved = false;
  while (in_left != 0 && out_left >= 4) {
    const size_t units_room = out_left / 4 < sizeof scratch / 2 ? out_left / 4 : sizeof scratch / 2;
    char *o = reinterpret_cast<char *>(scratch);
    size_t room = units_room * 2;
    if (!big5p_to_be16(level, in, in_left, o, room)) break;
    moved = true;
    const size_t units = units_room - room / 2;
    widen_units<Order>(scratch, reinterpret_cast<unsigned char *>(out), units);
    out += 4 * units;
    out_left -= 4 * units;
    if (room >= 2) break;  // stopped at a character, not for room
  }
  return moved;
}

// 16-bit units of the given order to BIG5+.
template <byte_order Order>
inline bool from_16(cpu_level level, char *&in, size_t &in_left, char *&out, size_t &out_left) {
  if constexpr (Order == byte_order::big) {
    return be16_to_big5p(level, in, in_left, out, out_left);
  } else {
    unsigned char scratch[PIECE];
    bool moved = false;
    while (in_left >= 2 && out_left != 0) {
      size_t piece = in_left < PIECE ? in_left : PIECE;
      piece &= ~size_t{1};
      swap_units16_at(level, reinterpret_cast<const unsigned char *>(in), scratch, piece);
      char *p = reinterpret_cast<char *>(scratch);
      size_t p_left = piece;
      if (!be16_to_big5p(level, p, p_left, out, out_left)) break;
      moved = true;
      const size_t consumed = piece - p_left;
      in += consumed;
      in_left -= consumed;
      if (p_left != 0) break;  // stopped at a character or for room
    }
    return moved;
  }
}

// 32-bit units of the given order to BIG5+, through big-endian 16-bit units.
template <byte_order Order>
inline bool from_32(cpu_level level, char *&in, size_t &in_left, char *&out, size_t &out_left) {
  unsigned char scratch[PIECE / 2];
  bool moved = false;
  while (in_left >= 4 && out_left != 0) {
    const size_t units = in_left / 4 < sizeof scratch / 2 ? in_left / 4 : sizeof scratch / 2;
    const size_t narrowed =
        narrow_units<Order>(reinterpret_cast<const unsigned char *>(in), scratch, units);
    if (narrowed == 0) break;
    char *p = reinterpret_cast<char *>(scratch);
    size_t p_left = narrowed * 2;
    if (!be16_to_big5p(level, p, p_left, out, out_left)) break;
    moved = true;
    const size_t consumed = narrowed * 2 - p_left;
    in += 2 * consumed;
    in_left -= 2 * consumed;
    if (p_left != 0 || narrowed != units) break;
  }
  return moved;
}

// The order a form with a mark has settled on, or false when it has not.
inline bool settled(const void *udata, byte_order &order) {
  const auto *rec = static_cast<const unicode_udata *>(udata);
  if (rec == nullptr || rec->endianness_assigned == 0) return false;
  order = rec->little_endian != 0 ? byte_order::little : byte_order::big;
  return true;
}

// Whether the writer of a form with a mark has written it.
inline bool mark_written(const void *udata) {
  const auto *rec = static_cast<const unicode_udata *>(udata);
  return rec != nullptr && rec->bom_written != 0;
}

// The kernels, by direction and form: Order is the form's byte order, or
// none for a form with a mark (its handle's record says the order).
enum class form_order { big, little, mark };

constexpr byte_order fixed(form_order o) {
  return o == form_order::little ? byte_order::little : byte_order::big;
}

// BIG5+ to a form of Bits-bit units.
template <unsigned Bits, form_order Order>
struct to_form {
  static bool convert_run_at(cpu_level level, generic_iconv_state *st, char *&in, size_t &in_left,
                             char *&out, size_t &out_left) {
    if constexpr (Order == form_order::mark) {
      // A mark-writing form writes big-endian once its mark is out.
      if (!mark_written(st->to_enc_udata)) return false;
    }
    if constexpr (Bits == 16) {
      return big5p_to_16<fixed(Order)>(level, in, in_left, out, out_left);
    } else {
      return big5p_to_32<fixed(Order)>(level, in, in_left, out, out_left);
    }
  }
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return convert_run_at(module_cpu::active_cpu_level(), st, in, in_left, out, out_left);
  }
};

// A form of Bits-bit units to BIG5+.
template <unsigned Bits, form_order Order>
struct from_form {
  template <byte_order O>
  static bool run(cpu_level level, char *&in, size_t &in_left, char *&out, size_t &out_left) {
    if constexpr (Bits == 16) {
      return from_16<O>(level, in, in_left, out, out_left);
    } else {
      return from_32<O>(level, in, in_left, out, out_left);
    }
  }
  static bool convert_run_at(cpu_level level, generic_iconv_state *st, char *&in, size_t &in_left,
                             char *&out, size_t &out_left) {
    if constexpr (Order == form_order::mark) {
      byte_order order;
      if (!settled(st->from_enc_udata, order)) return false;
      return order == byte_order::big ? run<byte_order::big>(level, in, in_left, out, out_left)
                                      : run<byte_order::little>(level, in, in_left, out, out_left);
    } else {
      (void)st;
      return run<fixed(Order)>(level, in, in_left, out, out_left);
    }
  }
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return convert_run_at(module_cpu::active_cpu_level(), st, in, in_left, out, out_left);
  }
};

// The pairs' kernels (generic_iconv_pair.h), as big5p_add_pair names them.
using to_ucs2le = to_form<16, form_order::little>;
using to_utf16 = to_form<16, form_order::mark>;
using to_utf16be = to_form<16, form_order::big>;
using to_utf16le = to_form<16, form_order::little>;
using to_utf32 = to_form<32, form_order::mark>;
using to_utf32be = to_form<32, form_order::big>;
using to_utf32le = to_form<32, form_order::little>;
using from_ucs2le = from_form<16, form_order::little>;
using from_utf16 = from_form<16, form_order::mark>;
using from_utf16be = from_form<16, form_order::big>;
using from_utf16le = from_form<16, form_order::little>;
using from_utf32 = from_form<32, form_order::mark>;
using from_utf32be = from_form<32, form_order::big>;
using from_utf32le = from_form<32, form_order::little>;

}  // namespace
}  // namespace unicode_forms_run

#endif
