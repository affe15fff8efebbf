// Block conversion of UTF-8 into BIG5+ with AVX-512 VBMI2 (with F, BW, VL
// and VBMI), for the avx512vbmi2 level (see modules/cpu_level.h). Like the other
// levels' block paths (blocks_x86.h) it converts whole 64-byte blocks from p
// while a block and the room for its output (at most 64 bytes) are left,
// and stops before the first block that holds anything else than ASCII but
// NUL and well-formed three-byte characters whose code point has a BIG5+
// code; the caller's character-at-a-time path goes on from there.
//
// A block of ASCII is copied at once. In any other block, with no step per
// character:
//  - a byte compress packs the places of the three-byte characters, and
//    byte permutes (VBMI) pick their three bytes, which give the code points
//    as 16-bit lanes (permutes measured 1.2x the compresses of the bytes);
//  - their cells are gathered from the direct table of the UCS-2BE to BIG5+
//    blocks (modules/ucs2be_big5p/codes.h), sixteen at a time; a zero cell
//    (no code) or a code point below U+0800 (an overlong form) makes the
//    block odd, before anything of it is written;
//  - a word expand puts the cells over the characters' places among the
//    ASCII bytes widened to words, and one byte compress per 32 characters
//    keeps the non-zero bytes (a cell's bytes are never zero) for an exact
//    masked store.
// No store reaches past the block's output.
#ifndef MODULES_UTF8_BIG5P_BLOCKS_VBMI2_H
#define MODULES_UTF8_BIG5P_BLOCKS_VBMI2_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "modules/ucs2be_big5p/codes.h"
#include "modules/utf8_big5p/blocks_x86.h"

namespace utf8_big5p {
namespace {

// GCC 12's AVX-512 intrinsics start some results from an undefined value,
// which its own uninitialised-use warning then reports.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define BIG5P_VBMI2_TARGET "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2"

// The cells of up to sixteen code points (16-bit lanes), as 16-bit lanes;
// lanes past `count` are zero. Each lane loads 32 bits at its cell, of which
// the low half is the cell (the table has a cell more than the plane).
__attribute__((target(BIG5P_VBMI2_TARGET))) inline __m256i gather_direct(__m256i code_points,
                                                                         int count) {
  const auto lanes = static_cast<__mmask16>(count >= 16 ? 0xFFFF : (1u << count) - 1);
  const __m512i cells =
      _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, _mm512_cvtepu16_epi32(code_points),
                                  reinterpret_cast<const int *>(ucs2be_big5p::DIRECT.cell), 2);
  return _mm512_cvtepi32_epi16(cells);
}

__attribute__((target(BIG5P_VBMI2_TARGET))) inline void convert_blocks_vbmi2(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  // Local cursors: a store of output bytes could otherwise alias the
  // caller's cursors and force them back to memory at every character.
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  const __m512i xf0 = _mm512_set1_epi8(static_cast<char>(0xF0));
  const __m512i xe0 = _mm512_set1_epi8(static_cast<char>(0xE0));
  const __m512i xc0 = _mm512_set1_epi8(static_cast<char>(0xC0));
  const __m512i low4 = _mm512_set1_epi16(0x0F);
  const __m512i low6 = _mm512_set1_epi16(0x3F);
  const __m512i one = _mm512_set1_epi8(1);
  const __m512i two = _mm512_set1_epi8(2);
  alignas(64) static constexpr unsigned char BYTE_INDEX[64] = {
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
      22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
      44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
  const __m512i byte_index = _mm512_load_si512(BYTE_INDEX);
  const __m512i word_index =
      _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                       12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  while (end - p >= BLOCK && o_end - o >= BLOCK) {
    const __m512i v = _mm512_loadu_si512(p);
    const uint64_t high = _mm512_movepi8_mask(v);
    const uint64_t zeros = _mm512_testn_epi8_mask(v, v);
    if ((high | zeros) == 0) {
      _mm512_storeu_si512(o, v);
      p += BLOCK;
      o += BLOCK;
      continue;
    }
    const utf8_classes c{high, zeros, _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, xf0), xe0),
                         _mm512_cmplt_epi8_mask(v, xc0)};
    const utf8_layout l = layout_of(c);
    if (!l.clean) break;
    const uint64_t taken = l.length == 64 ? ~0ull : (1ull << l.length) - 1;
    const uint64_t starts = ((~high) & taken) | l.leads;
    const int count = static_cast<int>(__builtin_popcountll(starts));
    const int threes = static_cast<int>(__builtin_popcountll(l.leads));

    // The bytes of the three-byte characters (every taken character's
    // continuation bytes lie in the block; the masked loads read nothing
    // past it), and their code points.
    // The places of the three-byte characters, packed, pick each one's
    // three bytes (byte permutes).
    const __m512i places_of = _mm512_maskz_compress_epi8(l.leads, byte_index);
    const __m512i b0 = _mm512_permutexvar_epi8(places_of, v);
    const __m512i b1 = _mm512_permutexvar_epi8(_mm512_add_epi8(places_of, one), v);
    const __m512i b2 = _mm512_permutexvar_epi8(_mm512_add_epi8(places_of, two), v);
    // At most 21 characters: the low 32 bytes hold them all.
    const __m512i w0 = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(b0));
    const __m512i w1 = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(b1));
    const __m512i w2 = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(b2));
    const __m512i code_points =
        _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(w0, low4), 12),
                                        _mm512_slli_epi16(_mm512_and_si512(w1, low6), 6)),
                        _mm512_and_si512(w2, low6));
    const __m256i cells_low = gather_direct(_mm512_castsi512_si256(code_points), threes);
    const __m256i cells_high =
        threes > 16 ? gather_direct(_mm512_extracti64x4_epi64(code_points, 1), threes - 16)
                    : _mm256_setzero_si256();
    const __m512i cells = _mm512_inserti64x4(_mm512_castsi256_si512(cells_low), cells_high, 1);
    const auto lanes = static_cast<__mmask32>(threes >= 32 ? ~0u : (1u << threes) - 1);
    // A character without a code, or an overlong form.
    if ((_mm512_mask_testn_epi16_mask(lanes, cells, cells) |
         _mm512_mask_cmplt_epu16_mask(lanes, code_points, _mm512_set1_epi16(0x800))) != 0)
      break;

    // Character k is a three-byte one when bit k is set.
    const uint64_t places = _pext_u64(l.leads, starts);
    const auto places_low = static_cast<__mmask32>(places);
    const __m512i firsts = _mm512_maskz_compress_epi8(starts, v);
    const __m512i units_low = _mm512_mask_expand_epi16(
        _mm512_cvtepu8_epi16(_mm512_castsi512_si256(firsts)), places_low, cells);
    const uint64_t keep_low = _mm512_test_epi8_mask(units_low, units_low);
    const auto n_low = static_cast<int>(__builtin_popcountll(keep_low));
    _mm512_mask_storeu_epi8(o, ~0ull >> (64 - n_low),
                            _mm512_maskz_compress_epi8(keep_low, units_low));
    int n = n_low;
    if (count > 32) {
      // The cells of characters 32 to 63 follow those of the first 32.
      const __m512i rest = _mm512_permutexvar_epi16(
          _mm512_add_epi16(word_index,
                           _mm512_set1_epi16(static_cast<short>(__builtin_popcount(places_low)))),
          cells);
      const __m512i units_high =
          _mm512_mask_expand_epi16(_mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(firsts, 1)),
                                   static_cast<__mmask32>(places >> 32), rest);
      const uint64_t keep_high = _mm512_test_epi8_mask(units_high, units_high);
      const auto n_high = static_cast<int>(__builtin_popcountll(keep_high));
      _mm512_mask_storeu_epi8(o + n, ~0ull >> (64 - n_high),
                              _mm512_maskz_compress_epi8(keep_high, units_high));
      n += n_high;
    }
    p += l.length;
    o += n;
  }
  p_cursor = p;
  o_cursor = o;
}

#undef BIG5P_VBMI2_TARGET

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace
}  // namespace utf8_big5p

#endif
#endif
