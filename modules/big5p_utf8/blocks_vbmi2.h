// Block conversion of BIG5+ into UTF-8 with AVX-512 VBMI2 (with F, BW and
// VL), for the avx512vbmi2 level (see modules/cpu_level.h). Like the other
// levels' block paths (blocks_x86.h) it converts whole 64-byte blocks from p
// while a block and the room for its output (at most 96 bytes) are left,
// and stops before the first block that holds anything odd; the caller's
// character-at-a-time path goes on from there.
//
// A block of ASCII is copied at once. In any other block, with no step per
// character:
//  - byte compresses pack every character's first byte, the pairs' lead
//    bytes and their trail bytes (modules/big5p_blocks/pack_vbmi2.h);
//  - a lead and a trail byte give the pair's index in the table of cells
//    (cells.h), and the cells are gathered, sixteen at a time, as many as
//    the block has pairs;
//  - for each sixteen characters, the first bytes widened to 32-bit lanes
//    (an ASCII character's UTF-8 is its byte) and a dword expand puts the
//    pairs' cells over their places among them;
//  - the bytes of each lane to keep are its first, and as many as the
//    cell's length byte says, and one byte compress packs them; a masked
//    store writes exactly these bytes.
// No store reaches past the block's output.
#ifndef MODULES_BIG5P_UTF8_BLOCKS_VBMI2_H
#define MODULES_BIG5P_UTF8_BLOCKS_VBMI2_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "modules/big5p_blocks/block_masks.h"
#include "modules/big5p_blocks/pack_vbmi2.h"
#include "modules/big5p_utf8/cells_tab.h"

namespace big5p_utf8 {
namespace {

// GCC 12's AVX-512 intrinsics start some results from an undefined value,
// which its own uninitialised-use warning then reports.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// The cells of up to sixteen pairs whose lead bytes are the first bytes of
// leads and trail bytes those of trails; lanes past `pairs` are zero.
__attribute__((target(BIG5P_PACK_VBMI2_TARGET))) inline __m512i gather_cells(__m128i leads,
                                                                             __m128i trails,
                                                                             int pairs) {
  // (lead - 0x80) * 256 + trail, as (lead << 8 | trail) ^ 0x8000.
  const __m512i index =
      _mm512_xor_si512(_mm512_or_si512(_mm512_slli_epi32(_mm512_cvtepu8_epi32(leads), 8),
                                       _mm512_cvtepu8_epi32(trails)),
                       _mm512_set1_epi32(0x8000));
  const auto lanes = static_cast<__mmask16>(pairs >= 16 ? 0xFFFF : (1u << pairs) - 1);
  return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, index, big5p_utf8_tab, 4);
}

// The UTF-8 of sixteen characters (in_group of them taken) at out: their
// first bytes, the pairs among them (bit k of places for character k) and
// the pairs' cells from the first one not yet placed (taken before).
// Returns the bytes written.
__attribute__((target(BIG5P_PACK_VBMI2_TARGET))) inline int store_group(
    unsigned char *out, __m128i firsts, __mmask16 places, __m512i cells_low, __m512i cells_high,
    int taken, int in_group) {
  // Each lane's length byte in all four of its bytes (the byte shuffle
  // works within 128-bit lanes), and each byte's place in its lane.
  const __m512i spread_length = _mm512_set_epi64(
      0x0F0F0F0F0B0B0B0B, 0x0707070703030303, 0x0F0F0F0F0B0B0B0B, 0x0707070703030303,
      0x0F0F0F0F0B0B0B0B, 0x0707070703030303, 0x0F0F0F0F0B0B0B0B, 0x0707070703030303);
  const __m512i place_in_lane = _mm512_set1_epi32(0x03020100);
  const __m512i iota = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i cells = _mm512_permutex2var_epi32(
      cells_low, _mm512_add_epi32(iota, _mm512_set1_epi32(taken)), cells_high);
  const __m512i lanes = _mm512_mask_expand_epi32(_mm512_cvtepu8_epi32(firsts), places, cells);
  // A lane's bytes to keep: its first, and those before its length.
  const __m512i lengths = _mm512_shuffle_epi8(lanes, spread_length);
  const uint64_t lanes_taken = in_group >= 16 ? ~0ull : (1ull << (4 * in_group)) - 1;
  const uint64_t keep =
      (_mm512_cmpgt_epi8_mask(lengths, place_in_lane) | 0x1111111111111111ull) & lanes_taken;
  const auto n = static_cast<int>(__builtin_popcountll(keep));
  _mm512_mask_storeu_epi8(out, ~0ull >> (64 - n), _mm512_maskz_compress_epi8(keep, lanes));
  return n;
}

// Writes the UTF-8 of the first count characters of the packed block b
// (count >= 1, and count >= AT_LEAST when that is more) at o; returns the
// end of what it wrote. A whole block has at least 32 characters.
template <int AT_LEAST>
__attribute__((target(BIG5P_PACK_VBMI2_TARGET))) inline unsigned char *store_characters(
    unsigned char *o, const big5p_blocks::packed_block &b, int count) {
  const __m512i cells_low =
      gather_cells(_mm512_castsi512_si128(b.leads), _mm512_castsi512_si128(b.trails), b.pairs);
  const __m512i cells_high =
      b.pairs > 16 ? gather_cells(_mm512_extracti32x4_epi32(b.leads, 1),
                                  _mm512_extracti32x4_epi32(b.trails, 1), b.pairs - 16)
                   : _mm512_setzero_si512();
  // The characters in groups of sixteen, the pairs of each group taking
  // their cells after those of the groups before.
  const auto places0 = static_cast<__mmask16>(b.pair_places);
  const auto places1 = static_cast<__mmask16>(b.pair_places >> 16);
  const auto places2 = static_cast<__mmask16>(b.pair_places >> 32);
  const int taken1 = static_cast<int>(__builtin_popcount(places0));
  const int taken2 = taken1 + static_cast<int>(__builtin_popcount(places1));
  const auto in_group = [count](int group) {
    const int left = count - 16 * group;
    return left >= 16 ? 16 : left;
  };
  o += store_group(o, _mm512_castsi512_si128(b.firsts), places0, cells_low, cells_high, 0,
                   AT_LEAST >= 16 ? 16 : in_group(0));
  if (AT_LEAST >= 32 || count > 16)
    o += store_group(o, _mm512_extracti32x4_epi32(b.firsts, 1), places1, cells_low, cells_high,
                     taken1, AT_LEAST >= 32 ? 16 : in_group(1));
  if (count > 32)
    o += store_group(o, _mm512_extracti32x4_epi32(b.firsts, 2), places2, cells_low, cells_high,
                     taken2, in_group(2));
  if (count > 48)
    o += store_group(o, _mm512_extracti32x4_epi32(b.firsts, 3),
                     static_cast<__mmask16>(b.pair_places >> 48), cells_low, cells_high,
                     taken2 + static_cast<int>(__builtin_popcount(places2)), count - 48);
  return o;
}

__attribute__((target(BIG5P_PACK_VBMI2_TARGET))) inline void convert_blocks_vbmi2(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  using big5p_blocks::BLOCK;
  constexpr ptrdiff_t OUT_MAX = BLOCK / 2 * 3;
  // Local cursors: a store of output bytes could otherwise alias the
  // caller's cursors and force them back to memory at every character.
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  while (end - p >= BLOCK && o_end - o >= OUT_MAX) {
    const __m512i v = _mm512_loadu_si512(p);
    const uint64_t high = _mm512_movepi8_mask(v);
    const uint64_t zeros = _mm512_testn_epi8_mask(v, v);
    if ((high | zeros) == 0) {
      _mm512_storeu_si512(o, v);
      p += BLOCK;
      o += BLOCK;
      continue;
    }
    big5p_blocks::packed_block b;
    if (!big5p_blocks::pack_block(p, v, high, zeros, b)) break;
    o = store_characters<32>(o, b, b.count);
    p += b.length;
  }
  p_cursor = p;
  o_cursor = o;
}

// The characters that start in the first n = min(end - p, 64) bytes from p
// as one block, for what is left of a run when it is shorter than a block
// (all of a short run, or the end of one after its blocks): the block is
// loaded masked to these bytes, which reads nothing past them, and the
// bytes past n read as '@' (ASCII, and a trail byte for a lead byte at
// n - 1, whose character is then left to the caller too). Converts nothing
// when the bytes hold anything odd or the room is short of 3 bytes for
// every 2; the caller's character-at-a-time path goes on from there.
__attribute__((target(BIG5P_PACK_VBMI2_TARGET))) inline void convert_partial_vbmi2(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  using big5p_blocks::BLOCK;
  const unsigned char *const p = p_cursor;
  unsigned char *const o = o_cursor;
  const int n = end - p >= BLOCK ? BLOCK : static_cast<int>(end - p);
  if (n == 0 || o_end - o < (3 * n + 1) / 2) return;
  const uint64_t present = n == BLOCK ? ~0ull : (1ull << n) - 1;
  const __m512i v = _mm512_mask_loadu_epi8(_mm512_set1_epi8('@'), present, p);
  const uint64_t high = _mm512_movepi8_mask(v);
  const uint64_t zeros = _mm512_testn_epi8_mask(v, v);
  if ((high | zeros) == 0) {
    _mm512_mask_storeu_epi8(o, present, v);
    p_cursor = p + n;
    o_cursor = o + n;
    return;
  }
  big5p_blocks::packed_block b;
  if (!big5p_blocks::pack_block(p, v, high, zeros, b, present)) return;
  // The bytes past n are characters of their own but the one a pair at
  // n - 1 takes, which leaves out that pair instead: either way there are
  // 64 - n characters fewer. The first character left out is a pair only
  // when it starts at n - 1.
  const int count = b.count - (BLOCK - n);
  if (count == 0) return;
  const int length = n == BLOCK ? b.length : n - static_cast<int>((b.pair_places >> count) & 1);
  o_cursor = store_characters<0>(o, b, count);
  p_cursor = p + length;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace
}  // namespace big5p_utf8

#endif
#endif
