// Block conversion of BIG5+ into UTF-8 with the x86-64 vector extensions,
// one function per level (see modules/cpu_level.h). Each converts whole
// 64-byte blocks from p while a block (and 16 bytes after it) and the room
// for its output (at most 96 bytes, and 16 after them) are left, and stops
// before the first block that holds anything odd (see
// modules/big5p_blocks/block_masks.h); the caller's character-at-a-time
// path goes on from there.
//
// A block of ASCII is copied at once. In any other block the pairs go one
// after the other: the ASCII bytes before each pair are copied 16 at a time,
// the stores running past them, and then the pair's four-byte cell is stored
// at its place (cells.h), running one or two bytes past it; what comes
// after overwrites what ran past. The bytes the last block runs over past
// its output are written back when the block path ends
// (modules/run_window_x86.h).
#ifndef MODULES_BIG5P_UTF8_BLOCKS_X86_H
#define MODULES_BIG5P_UTF8_BLOCKS_X86_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modules/big5p_blocks/block_masks.h"
#include "modules/big5p_blocks/classes_x86.h"
#include "modules/big5p_utf8/scalar.h"
#include "modules/run_window_x86.h"

namespace big5p_utf8 {
namespace {

using big5p_blocks::BLOCK;
using big5p_blocks::block_layout;
using big5p_blocks::layout_of;
using run_window::copy_run;
using run_window::RUN_PAST;

// The output bytes a mixed block may run over, saved before it: a clean
// block writes at least 63 bytes (every pair at least two), so its output
// ends between o + 63 and o + 96, and what runs past it lies in
// [o + WINDOW_AT, o + WINDOW_AT + WINDOW).
inline constexpr ptrdiff_t WINDOW_AT = 48;
inline constexpr ptrdiff_t WINDOW = 64;
using saved_window = run_window::saved_window<WINDOW>;

// The most a clean block writes: 32 pairs of three bytes.
inline constexpr ptrdiff_t BLOCK_OUT_MAX = BLOCK / 2 * 3;

inline bool block_fits(const unsigned char *p, const unsigned char *end, const unsigned char *o,
                       const unsigned char *o_end) {
  return end - p >= BLOCK + RUN_PAST && o_end - o >= BLOCK_OUT_MAX + RUN_PAST;
}

static_assert(RUN_PAST <= WINDOW_AT && WINDOW_AT <= BLOCK - 1 &&
              WINDOW_AT + WINDOW >= BLOCK_OUT_MAX + RUN_PAST);

// The index in the table of cells (cells_tab.h) that a pair starting at
// each byte of a block would have: (byte - 0x80) * 256 + next byte, as
// (byte << 8 | next byte) ^ 0x8000 for a byte >= 0x80. Each level computes
// them for all 64 bytes at once, reading one byte past the block.
using block_cell_indexes = uint16_t[BLOCK];

// The characters of a clean block that is not all ASCII, written from o;
// returns the output's end.
inline unsigned char *convert_mixed_block(const unsigned char *p, unsigned char *o,
                                          const block_layout &l, const block_cell_indexes &cells) {
  const unsigned char *run = p;
  for (uint64_t leads = l.leads; leads != 0; leads &= leads - 1) {
    const int at = __builtin_ctzll(leads);
    const unsigned char *const lead = p + at;
    o = copy_run(run, lead, o);
    o += store_cell_wide(o, big5p_utf8_tab[cells[at]]);
    run = lead + 2;
  }
  return copy_run(run, p + l.length, o);
}

// --- SSE2 -----------------------------------------------------------------

inline void cell_indexes_sse2(const unsigned char *p, block_cell_indexes &cells) {
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  for (int q = 0; q < BLOCK; q += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + q));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + q + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cells + q),
                     _mm_xor_si128(_mm_unpacklo_epi8(next, first), flip));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cells + q + 8),
                     _mm_xor_si128(_mm_unpackhi_epi8(next, first), flip));
  }
}

inline void convert_blocks_sse2(const unsigned char *&p_cursor, const unsigned char *end,
                                unsigned char *&o_cursor, const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  saved_window w;
  const __m128i zero = _mm_setzero_si128();
  while (block_fits(p, end, o, o_end)) {
    __m128i v[4];
    uint64_t high = 0;
    uint64_t zeros = 0;
    for (int q = 0; q < 4; ++q) {
      v[q] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * q));
      high |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v[q]))) << (16 * q);
      zeros |= static_cast<uint64_t>(
                   static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[q], zero))))
               << (16 * q);
    }
    if ((high | zeros) == 0) {
      for (int q = 0; q < 4; ++q) _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16 * q), v[q]);
      p += BLOCK;
      o += BLOCK;
      w.at = nullptr;
      continue;
    }
    const block_layout l = layout_of(big5p_blocks::classes_sse2(p, high, zeros));
    if (!l.clean) break;
    run_window::save_sse2(w, o + WINDOW_AT);
    block_cell_indexes cells;
    cell_indexes_sse2(p, cells);
    o = convert_mixed_block(p, o, l, cells);
    p += l.length;
  }
  w.restore(o);
  p_cursor = p;
  o_cursor = o;
}

// --- AVX2 -----------------------------------------------------------------

__attribute__((target("avx2"))) inline void cell_indexes_avx2(const unsigned char *p,
                                                              block_cell_indexes &cells) {
  const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
  for (int q = 0; q < BLOCK; q += 16) {
    const __m256i first =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + q)));
    const __m256i next =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + q + 1)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(cells + q),
                        _mm256_xor_si256(_mm256_or_si256(_mm256_slli_epi16(first, 8), next), flip));
  }
}

__attribute__((target("avx2,bmi"))) inline void convert_blocks_avx2(const unsigned char *&p_cursor,
                                                                    const unsigned char *end,
                                                                    unsigned char *&o_cursor,
                                                                    const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  saved_window w;
  const __m256i zero = _mm256_setzero_si256();
  while (block_fits(p, end, o, o_end)) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    const uint64_t high = big5p_blocks::mask_of(v0, v1);
    const uint64_t zeros =
        big5p_blocks::mask_of(_mm256_cmpeq_epi8(v0, zero), _mm256_cmpeq_epi8(v1, zero));
    if ((high | zeros) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), v0);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + 32), v1);
      p += BLOCK;
      o += BLOCK;
      w.at = nullptr;
      continue;
    }
    const block_layout l = layout_of(big5p_blocks::classes_avx2(v0, v1, high, zeros));
    if (!l.clean) break;
    run_window::save_avx2(w, o + WINDOW_AT);
    block_cell_indexes cells;
    cell_indexes_avx2(p, cells);
    o = convert_mixed_block(p, o, l, cells);
    p += l.length;
  }
  w.restore(o);
  p_cursor = p;
  o_cursor = o;
}

// --- AVX-512 (F, BW, VL) ---------------------------------------------------

// GCC 12's AVX-512 intrinsics start some results from an undefined value,
// which its own uninitialised-use warning then reports.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

__attribute__((target("avx512f,avx512bw"))) inline void cell_indexes_avx512(
    const unsigned char *p, block_cell_indexes &cells) {
  const __m512i flip = _mm512_set1_epi16(static_cast<short>(0x8000));
  for (int q = 0; q < BLOCK; q += 32) {
    const __m512i first =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + q)));
    const __m512i next =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + q + 1)));
    _mm512_storeu_si512(cells + q,
                        _mm512_xor_si512(_mm512_or_si512(_mm512_slli_epi16(first, 8), next), flip));
  }
}

__attribute__((target("avx512f,avx512bw,avx512vl,bmi"))) inline void convert_blocks_avx512(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  saved_window w;
  while (block_fits(p, end, o, o_end)) {
    const __m512i v = _mm512_loadu_si512(p);
    const uint64_t high = _mm512_movepi8_mask(v);
    const uint64_t zeros = _mm512_testn_epi8_mask(v, v);
    if ((high | zeros) == 0) {
      _mm512_storeu_si512(o, v);
      p += BLOCK;
      o += BLOCK;
      w.at = nullptr;
      continue;
    }
    const block_layout l = layout_of(big5p_blocks::classes_avx512(v, high, zeros));
    if (!l.clean) break;
    run_window::save_avx512(w, o + WINDOW_AT);
    block_cell_indexes cells;
    cell_indexes_avx512(p, cells);
    o = convert_mixed_block(p, o, l, cells);
    p += l.length;
  }
  w.restore(o);
  p_cursor = p;
  o_cursor = o;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace
}  // namespace big5p_utf8

#endif
#endif
