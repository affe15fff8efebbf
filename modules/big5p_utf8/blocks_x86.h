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
// after overwrites what ran past. The next block is classified before a
// block is written: when it too will be converted, its output (at least 62
// bytes) covers what this one ran over; otherwise this block is the last
// of the path and is converted into a buffer and copied from there exactly
// (modules/copy_run_x86.h). No store reaches past the output.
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
#include "modules/copy_run_x86.h"

namespace big5p_utf8 {
namespace {

using big5p_blocks::BLOCK;
using big5p_blocks::block_layout;
using big5p_blocks::layout_of;
using copy_run_x86::copy_run;
using copy_run_x86::RUN_PAST;

// The most a clean block writes: 32 pairs of three bytes.
inline constexpr ptrdiff_t BLOCK_OUT_MAX = BLOCK / 2 * 3;

// The stores of a block run at most RUN_PAST bytes past its output, and the
// loads as far past the block.
inline bool block_fits(const unsigned char *p, const unsigned char *end, const unsigned char *o,
                       const unsigned char *o_end) {
  return end - p >= BLOCK + RUN_PAST && o_end - o >= BLOCK_OUT_MAX;
}

// What the classification of a block found: all ASCII (but NUL), or the
// layout of its characters.
struct block_kind {
  bool ascii;
  block_layout l;
  bool converted() const { return ascii || l.clean; }
  ptrdiff_t length() const { return ascii ? BLOCK : l.length; }
};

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

// The same for the last block of the path, whose output nothing follows:
// exactly its own bytes.
inline unsigned char *convert_last_mixed_block(const unsigned char *p, unsigned char *o,
                                               const block_layout &l,
                                               const block_cell_indexes &cells) {
  alignas(16) unsigned char bytes[BLOCK_OUT_MAX + RUN_PAST];
  const ptrdiff_t n = convert_mixed_block(p, bytes, l, cells) - bytes;
  copy_run_x86::copy_exactly(bytes, n, o);
  return o + n;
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

inline block_kind classify_sse2(const unsigned char *p) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t high = 0;
  uint64_t zeros = 0;
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * q));
    high |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v))) << (16 * q);
    zeros |=
        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))))
        << (16 * q);
  }
  if ((high | zeros) == 0) return {true, {0, 0, BLOCK, true}};
  return {false, layout_of(big5p_blocks::classes_sse2(p, high, zeros))};
}

// 64 bytes from p to o.
inline void copy64_sse2(const unsigned char *p, unsigned char *o) {
  for (int q = 0; q < 64; q += 16) copy_run_x86::copy16(p + q, o + q);
}

inline void convert_blocks_sse2(const unsigned char *&p_cursor, const unsigned char *end,
                                unsigned char *&o_cursor, const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  if (block_fits(p, end, o, o_end)) {
    block_kind kind = classify_sse2(p);
    while (kind.converted()) {
      // The next block, when it is converted too, covers what this one's
      // stores run over.
      const unsigned char *const next = p + kind.length();
      block_kind next_kind{false, {0, 0, 0, false}};
      if (block_fits(next, end, o + BLOCK_OUT_MAX, o_end)) next_kind = classify_sse2(next);
      if (kind.ascii) {
        copy64_sse2(p, o);
        o += BLOCK;
      } else {
        block_cell_indexes cells;
        cell_indexes_sse2(p, cells);
        o = next_kind.converted() ? convert_mixed_block(p, o, kind.l, cells)
                                  : convert_last_mixed_block(p, o, kind.l, cells);
      }
      p = next;
      kind = next_kind;
    }
  }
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

__attribute__((target("avx2,bmi"))) inline block_kind classify_avx2(const unsigned char *p) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
  const uint64_t high = big5p_blocks::mask_of(v0, v1);
  const uint64_t zeros =
      big5p_blocks::mask_of(_mm256_cmpeq_epi8(v0, zero), _mm256_cmpeq_epi8(v1, zero));
  if ((high | zeros) == 0) return {true, {0, 0, BLOCK, true}};
  return {false, layout_of(big5p_blocks::classes_avx2(v0, v1, high, zeros))};
}

__attribute__((target("avx2"))) inline void copy64_avx2(const unsigned char *p, unsigned char *o) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(o),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + 32),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32)));
}

__attribute__((target("avx2,bmi"))) inline void convert_blocks_avx2(const unsigned char *&p_cursor,
                                                                    const unsigned char *end,
                                                                    unsigned char *&o_cursor,
                                                                    const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  if (block_fits(p, end, o, o_end)) {
    block_kind kind = classify_avx2(p);
    while (kind.converted()) {
      // The next block, when it is converted too, covers what this one's
      // stores run over.
      const unsigned char *const next = p + kind.length();
      block_kind next_kind{false, {0, 0, 0, false}};
      if (block_fits(next, end, o + BLOCK_OUT_MAX, o_end)) next_kind = classify_avx2(next);
      if (kind.ascii) {
        copy64_avx2(p, o);
        o += BLOCK;
      } else {
        block_cell_indexes cells;
        cell_indexes_avx2(p, cells);
        o = next_kind.converted() ? convert_mixed_block(p, o, kind.l, cells)
                                  : convert_last_mixed_block(p, o, kind.l, cells);
      }
      p = next;
      kind = next_kind;
    }
  }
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

__attribute__((target("avx512f,avx512bw,avx512vl,bmi"))) inline block_kind classify_avx512(
    const unsigned char *p) {
  const __m512i v = _mm512_loadu_si512(p);
  const uint64_t high = _mm512_movepi8_mask(v);
  const uint64_t zeros = _mm512_testn_epi8_mask(v, v);
  if ((high | zeros) == 0) return {true, {0, 0, BLOCK, true}};
  return {false, layout_of(big5p_blocks::classes_avx512(v, high, zeros))};
}

__attribute__((target("avx512f"))) inline void copy64_avx512(const unsigned char *p,
                                                             unsigned char *o) {
  _mm512_storeu_si512(o, _mm512_loadu_si512(p));
}

__attribute__((target("avx512f,avx512bw,avx512vl,bmi"))) inline void convert_blocks_avx512(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  if (block_fits(p, end, o, o_end)) {
    block_kind kind = classify_avx512(p);
    while (kind.converted()) {
      // The next block, when it is converted too, covers what this one's
      // stores run over.
      const unsigned char *const next = p + kind.length();
      block_kind next_kind{false, {0, 0, 0, false}};
      if (block_fits(next, end, o + BLOCK_OUT_MAX, o_end)) next_kind = classify_avx512(next);
      if (kind.ascii) {
        copy64_avx512(p, o);
        o += BLOCK;
      } else {
        block_cell_indexes cells;
        cell_indexes_avx512(p, cells);
        o = next_kind.converted() ? convert_mixed_block(p, o, kind.l, cells)
                                  : convert_last_mixed_block(p, o, kind.l, cells);
      }
      p = next;
      kind = next_kind;
    }
  }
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
