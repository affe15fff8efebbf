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
//  - a code point below U+0800 (an overlong form) makes the block odd;
//  - their cells come from the direct table of the UCS-2BE to BIG5+ blocks
//    (modules/ucs2be_big5p/codes.h): gathered, sixteen at a time, for the
//    first three blocks of a call that are not all ASCII; after them, for
//    a chunk of up to 16 blocks at a time, the code points of all its
//    blocks go into one list that is looked up with plain loads
//    (modules/ucs2be_big5p/lookups.h: gathers cost about a cycle a lane,
//    masked lanes included), and the blocks are written from it in order;
//    a zero cell (no code) makes its block odd, before anything of that
//    block is written;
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
#include "modules/ucs2be_big5p/lookups.h"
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

// The most three-byte characters a block holds.
inline constexpr int MOST_THREES = BLOCK / 3;

// The characters of a clean block: where each starts and which of them
// have three bytes (bit k for character k).
struct vbmi2_chars {
  uint64_t starts;
  uint64_t places;
  int length;  // bytes taken (utf8_layout)
  int threes;
};

// Reads the block v (not all ASCII) and the code points of its three-byte
// characters, in order, as 16-bit lanes (past them, anything); false when it
// is not clean or holds an overlong form.
__attribute__((target(BIG5P_VBMI2_TARGET), always_inline)) inline bool read_chars(
    __m512i v, uint64_t high, uint64_t zeros, vbmi2_chars &r, __m512i &code_points) {
  alignas(64) static constexpr unsigned char BYTE_INDEX[64] = {
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
      22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
      44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
  const __m512i low4 = _mm512_set1_epi16(0x0F);
  const __m512i low6 = _mm512_set1_epi16(0x3F);
  const utf8_classes c{
      high, zeros,
      _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xF0))),
                             _mm512_set1_epi8(static_cast<char>(0xE0))),
      _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xC0)))};
  const utf8_layout l = layout_of(c);
  if (!l.clean) return false;
  const uint64_t taken = l.length == 64 ? ~0ull : (1ull << l.length) - 1;
  r.starts = ((~high) & taken) | l.leads;
  r.places = _pext_u64(l.leads, r.starts);
  r.length = l.length;
  r.threes = static_cast<int>(__builtin_popcountll(l.leads));
  // The places of the three-byte characters, packed, pick each one's three
  // bytes (byte permutes; every taken character's continuation bytes lie in
  // the block).
  const __m512i places_of = _mm512_maskz_compress_epi8(l.leads, _mm512_load_si512(BYTE_INDEX));
  const __m512i b0 = _mm512_permutexvar_epi8(places_of, v);
  const __m512i b1 = _mm512_permutexvar_epi8(_mm512_add_epi8(places_of, _mm512_set1_epi8(1)), v);
  const __m512i b2 = _mm512_permutexvar_epi8(_mm512_add_epi8(places_of, _mm512_set1_epi8(2)), v);
  // At most 21 characters: the low 32 bytes hold them all.
  const __m512i w0 = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(b0));
  const __m512i w1 = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(b1));
  const __m512i w2 = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(b2));
  code_points = _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(w0, low4), 12),
                                                _mm512_slli_epi16(_mm512_and_si512(w1, low6), 6)),
                                _mm512_and_si512(w2, low6));
  const auto lanes = static_cast<__mmask32>((1u << r.threes) - 1);
  return _mm512_mask_cmplt_epu16_mask(lanes, code_points, _mm512_set1_epi16(0x800)) == 0;
}

// Writes the characters r of the block v, the cells of the three-byte ones
// being cells (in order, then anything) exactly at o and moves o past them.
__attribute__((target(BIG5P_VBMI2_TARGET), always_inline)) inline void write_chars(
    __m512i v, const vbmi2_chars &r, __m512i cells, unsigned char *&o) {
  const __m512i word_index =
      _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                       12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const int count = static_cast<int>(__builtin_popcountll(r.starts));
  const auto places_low = static_cast<__mmask32>(r.places);
  const __m512i firsts = _mm512_maskz_compress_epi8(r.starts, v);
  const __m512i units_low = _mm512_mask_expand_epi16(
      _mm512_cvtepu8_epi16(_mm512_castsi512_si256(firsts)), places_low, cells);
  const uint64_t keep_low = _mm512_test_epi8_mask(units_low, units_low);
  const auto n_low = static_cast<int>(__builtin_popcountll(keep_low));
  _mm512_mask_storeu_epi8(o, ~0ull >> (64 - n_low),
                          _mm512_maskz_compress_epi8(keep_low, units_low));
  o += n_low;
  if (count > 32) {
    // The cells of characters 32 to 63 follow those of the first 32.
    const __m512i rest = _mm512_permutexvar_epi16(
        _mm512_add_epi16(word_index,
                         _mm512_set1_epi16(static_cast<short>(__builtin_popcount(places_low)))),
        cells);
    const __m512i units_high =
        _mm512_mask_expand_epi16(_mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(firsts, 1)),
                                 static_cast<__mmask32>(r.places >> 32), rest);
    const uint64_t keep_high = _mm512_test_epi8_mask(units_high, units_high);
    const auto n_high = static_cast<int>(__builtin_popcountll(keep_high));
    _mm512_mask_storeu_epi8(o, ~0ull >> (64 - n_high),
                            _mm512_maskz_compress_epi8(keep_high, units_high));
    o += n_high;
  }
}

// Whether one of the first threes cells is zero (no code).
__attribute__((target(BIG5P_VBMI2_TARGET), always_inline)) inline bool lacks_code(__m512i cells,
                                                                                  int threes) {
  const auto lanes = static_cast<__mmask32>((1u << threes) - 1);
  return _mm512_mask_testn_epi16_mask(lanes, cells, cells) != 0;
}

// A chunk of blocks: the code points of their three-byte characters, in
// order and followed by zeros, their cells, and each block's characters.
struct vbmi2_chunk {
  alignas(64) uint16_t listed[ucs2be_big5p::CHUNK_BLOCKS * MOST_THREES + 32];
  alignas(64) uint16_t cells[ucs2be_big5p::CHUNK_BLOCKS * MOST_THREES + 32];
  vbmi2_chars chars[ucs2be_big5p::CHUNK_BLOCKS];
};

// The first blocks of a call one at a time, their cells gathered; then
// chunks of blocks in three passes (ucs2be_big5p/lookups.h): each block
// read, its code points appended to one list; the list looked up with
// plain loads; each block written from its cells.
__attribute__((target(BIG5P_VBMI2_TARGET))) inline void convert_blocks_vbmi2(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  using ucs2be_big5p::GATHERED_BLOCKS;
  // Local cursors: a store of output bytes could otherwise alias the
  // caller's cursors and force them back to memory at every character.
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  vbmi2_chunk chunk;
  size_t gathered = 0;
  size_t most = ucs2be_big5p::FIRST_CHUNK_BLOCKS;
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
    if (gathered < GATHERED_BLOCKS) {
      vbmi2_chars r;
      __m512i code_points;
      if (!read_chars(v, high, zeros, r, code_points)) break;
      const __m256i cells_low = gather_direct(_mm512_castsi512_si256(code_points), r.threes);
      const __m256i cells_high =
          r.threes > 16 ? gather_direct(_mm512_extracti64x4_epi64(code_points, 1), r.threes - 16)
                        : _mm256_setzero_si256();
      const __m512i cells = _mm512_inserti64x4(_mm512_castsi256_si512(cells_low), cells_high, 1);
      if (lacks_code(cells, r.threes)) break;
      write_chars(v, r, cells, o);
      p += r.length;
      ++gathered;
      continue;
    }
    // A block writes at most a byte for every byte it takes: the room for
    // a block at the start of the chunk leaves room for all of them.
    size_t blocks = static_cast<size_t>(o_end - o) / BLOCK;
    if (blocks > most) blocks = most;
    size_t b = 0;
    size_t listed = 0;
    bool odd = false;
    for (const unsigned char *q = p; b < blocks && end - q >= BLOCK; ++b) {
      const __m512i w = _mm512_loadu_si512(q);
      const uint64_t w_high = _mm512_movepi8_mask(w);
      const uint64_t w_zeros = _mm512_testn_epi8_mask(w, w);
      vbmi2_chars &r = chunk.chars[b];
      __m512i code_points;
      if ((w_high | w_zeros) == 0) {
        r.threes = 0;
        r.length = BLOCK;
      } else if (!read_chars(w, w_high, w_zeros, r, code_points)) {
        odd = true;
        break;
      } else {
        _mm512_storeu_si512(chunk.listed + listed, code_points);
        listed += static_cast<size_t>(r.threes);
      }
      q += r.length;
    }
    _mm512_storeu_si512(chunk.listed + listed, _mm512_setzero_si512());
    ucs2be_big5p::look_up_values(chunk.listed, listed, chunk.cells);
    const uint16_t *next = chunk.cells;
    for (size_t k = 0; k < b; ++k) {
      const vbmi2_chars &r = chunk.chars[k];
      const __m512i w = _mm512_loadu_si512(p);
      if (r.length == BLOCK && r.threes == 0) {  // all ASCII
        _mm512_storeu_si512(o, w);
        o += BLOCK;
      } else {
        const __m512i cells = _mm512_loadu_si512(next);
        if (lacks_code(cells, r.threes)) {
          odd = true;
          break;
        }
        write_chars(w, r, cells, o);
        next += r.threes;
      }
      p += r.length;
    }
    if (odd) break;
    most = ucs2be_big5p::next_chunk_blocks(most);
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
