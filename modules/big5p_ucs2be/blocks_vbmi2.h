// Block conversion of BIG5+ into UCS-2BE with AVX-512 VBMI2 (with F, BW and
// VL), for the avx512vbmi2 level (see modules/cpu_level.h). Like the other
// levels' block paths (blocks_x86.h) it converts whole 64-byte blocks from p
// while a block and the room for its output (128 bytes) are left, and stops
// before the first block that holds anything odd; the caller's
// character-at-a-time path goes on from there.
//
// A block of ASCII is widened at once. In any other block:
//  - byte compresses pack every character's first byte, the pairs' lead
//    bytes and their trail bytes (modules/big5p_blocks/pack_vbmi2.h);
//  - the first bytes widen to the units of the ASCII characters at their
//    places; a lead and a trail byte give the pair's cell in the dense
//    table, and the cells' units are gathered from the table, eight at a
//    time, as many as the block has pairs;
//  - a word expand puts the pairs' units over their places among the
//    characters (the bits of the lead bytes among the characters' first
//    bytes), and the units are stored, masked to the block's last unit so
//    that no store reaches past it.
// Gathers measured faster than writing the pairs one by one over the
// widened units; eight-lane gathers a little faster than sixteen-lane ones,
// since a block has about twenty pairs.
#ifndef MODULES_BIG5P_UCS2BE_BLOCKS_VBMI2_H
#define MODULES_BIG5P_UCS2BE_BLOCKS_VBMI2_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "modules/big5p_blocks/block_masks.h"
#include "modules/big5p_blocks/pack_vbmi2.h"
#include "modules/big5p_ucs2be/units.h"

namespace big5p_ucs2be {
namespace {

// GCC 12's AVX-512 intrinsics start some results from an undefined value,
// which its own uninitialised-use warning then reports.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// The units of the cells in the first `pairs` of the eight 16-bit lanes of
// cells; the other lanes are zero. Each lane loads 32 bits from its cell, of
// which the low half is the cell: the highest cell a clean block reaches
// (lead byte 0xFE) has cells after it, so no load leaves the table.
__attribute__((target(BIG5P_PACK_VBMI2_TARGET))) inline __m256i gather8(__m128i cells, int pairs) {
  const auto lanes = static_cast<__mmask8>(pairs >= 8 ? 0xFF : (1u << pairs) - 1);
  return _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), lanes, _mm256_cvtepu16_epi32(cells),
                                      big5p_ucs2be_tab, 2);
}

// The units of the first `pairs` (at most 32) of the 32 cells, in 16-bit
// lanes; the other lanes are zero.
__attribute__((target(BIG5P_PACK_VBMI2_TARGET))) inline __m512i units_of_cells(__m512i cells,
                                                                               int pairs) {
  const __m256i low = _mm512_castsi512_si256(cells);
  const __m256i high = _mm512_extracti64x4_epi64(cells, 1);
  const __m256i zero = _mm256_setzero_si256();
  // Most blocks of text have between 16 and 24 pairs.
  const __m256i u0 = gather8(_mm256_castsi256_si128(low), pairs);
  const __m256i u1 = pairs > 8 ? gather8(_mm256_extracti128_si256(low, 1), pairs - 8) : zero;
  const __m256i u2 = pairs > 16 ? gather8(_mm256_castsi256_si128(high), pairs - 16) : zero;
  const __m256i u3 = pairs > 24 ? gather8(_mm256_extracti128_si256(high, 1), pairs - 24) : zero;
  const __m256i first16 =
      _mm512_cvtepi32_epi16(_mm512_inserti64x4(_mm512_castsi256_si512(u0), u1, 1));
  const __m256i last16 =
      _mm512_cvtepi32_epi16(_mm512_inserti64x4(_mm512_castsi256_si512(u2), u3, 1));
  return _mm512_inserti64x4(_mm512_castsi256_si512(first16), last16, 1);
}

// 32 bytes as 16-bit lanes shifted up by a byte: an ASCII byte b becomes the
// unit 00 b (the value b << 8 in memory order on this little-endian
// machine).
__attribute__((target(BIG5P_PACK_VBMI2_TARGET))) inline __m512i ascii_units(__m256i bytes) {
  return _mm512_slli_epi16(_mm512_cvtepu8_epi16(bytes), 8);
}

// Writes the units of the first count characters of the packed block b
// (count >= 1) at o.
__attribute__((target(BIG5P_PACK_VBMI2_TARGET))) inline void store_units(
    unsigned char *o, const big5p_blocks::packed_block &b, int count) {
  // The pairs' cells: a lead byte b0 and its trail byte b1 give
  // (b0 - 0x80) * 256 + b1, which with b0 >= 0x80 is b0 * 256 + b1 with
  // bit 15 cleared.
  const __m512i cells =
      _mm512_xor_si512(_mm512_or_si512(ascii_units(_mm512_castsi512_si256(b.leads)),
                                       _mm512_cvtepu8_epi16(_mm512_castsi512_si256(b.trails))),
                       _mm512_set1_epi16(static_cast<short>(0x8000)));
  const __m512i pair_units = units_of_cells(cells, b.pairs);

  const auto places_low = static_cast<__mmask32>(b.pair_places);
  const auto places_high = static_cast<__mmask32>(b.pair_places >> 32);
  const __m512i units_low = _mm512_mask_expand_epi16(ascii_units(_mm512_castsi512_si256(b.firsts)),
                                                     places_low, pair_units);
  // The pairs of characters 32 to 63 follow those of the first 32.
  const __m512i rest = _mm512_permutexvar_epi16(
      _mm512_add_epi16(_mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                        16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                       _mm512_set1_epi16(static_cast<short>(__builtin_popcount(places_low)))),
      pair_units);
  const __m512i units_high = _mm512_mask_expand_epi16(
      ascii_units(_mm512_extracti64x4_epi64(b.firsts, 1)), places_high, rest);

  const uint64_t written = count >= 64 ? ~0ull : (1ull << count) - 1;
  _mm512_mask_storeu_epi16(o, static_cast<__mmask32>(written), units_low);
  _mm512_mask_storeu_epi16(o + 64, static_cast<__mmask32>(written >> 32), units_high);
}

__attribute__((target(BIG5P_PACK_VBMI2_TARGET))) inline void convert_blocks_vbmi2(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  using big5p_blocks::BLOCK;
  // Local cursors: a store of output bytes could otherwise alias the
  // caller's cursors and force them back to memory at every character.
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  while (end - p >= BLOCK && o_end - o >= 2 * BLOCK) {
    const __m512i v = _mm512_loadu_si512(p);
    const uint64_t high = _mm512_movepi8_mask(v);
    const uint64_t zeros = _mm512_testn_epi8_mask(v, v);
    if ((high | zeros) == 0) {
      _mm512_storeu_si512(o, ascii_units(_mm512_castsi512_si256(v)));
      _mm512_storeu_si512(o + 64, ascii_units(_mm512_extracti64x4_epi64(v, 1)));
      p += BLOCK;
      o += 2 * BLOCK;
      continue;
    }
    big5p_blocks::packed_block b;
    if (!big5p_blocks::pack_block(p, v, high, zeros, b)) break;
    store_units(o, b, b.count);
    p += b.length;
    o += 2 * b.count;
  }
  p_cursor = p;
  o_cursor = o;
}

// The characters that start in the first n = min(end - p, 64) bytes from p
// as one block, for what is left of a run when it is shorter than a block
// (modules/block_run.h): the block is loaded masked to these bytes, which
// reads nothing past them, and the bytes past n read as '@' (ASCII, and a
// trail byte for a lead byte at n - 1, whose character is then left to the
// caller too). Converts nothing when the bytes hold anything odd or the
// room is short of two bytes a byte.
__attribute__((target(BIG5P_PACK_VBMI2_TARGET))) inline void convert_partial_vbmi2(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  using big5p_blocks::BLOCK;
  const unsigned char *const p = p_cursor;
  unsigned char *const o = o_cursor;
  const int n = end - p >= BLOCK ? BLOCK : static_cast<int>(end - p);
  if (n == 0 || o_end - o < 2 * n) return;
  const uint64_t present = n == BLOCK ? ~0ull : (1ull << n) - 1;
  const __m512i v = _mm512_mask_loadu_epi8(_mm512_set1_epi8('@'), present, p);
  const uint64_t high = _mm512_movepi8_mask(v);
  const uint64_t zeros = _mm512_testn_epi8_mask(v, v);
  if ((high | zeros) == 0) {
    _mm512_mask_storeu_epi16(o, static_cast<__mmask32>(present),
                             ascii_units(_mm512_castsi512_si256(v)));
    _mm512_mask_storeu_epi16(o + 64, static_cast<__mmask32>(present >> 32),
                             ascii_units(_mm512_extracti64x4_epi64(v, 1)));
    p_cursor = p + n;
    o_cursor = o + 2 * n;
    return;
  }
  big5p_blocks::packed_block b;
  if (!big5p_blocks::pack_block(p, v, high, zeros, b, present)) return;
  // As in BIG5+ to UTF-8 (modules/big5p_utf8/blocks_vbmi2.h): 64 - n
  // characters fewer, and the first one left out a pair only when it
  // starts at n - 1.
  const int count = b.count - (BLOCK - n);
  if (count == 0) return;
  store_units(o, b, count);
  p_cursor = p + (n == BLOCK ? b.length : n - static_cast<int>((b.pair_places >> count) & 1));
  o_cursor = o + 2 * count;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace
}  // namespace big5p_ucs2be

#endif
#endif
