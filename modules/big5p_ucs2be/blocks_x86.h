// Block conversion of BIG5+ into UCS-2BE with the x86-64 vector extensions,
// one function per level from sse42 (see modules/cpu_level.h; sse2 runs the
// portable loop, which SSE2 alone could not beat). Each converts whole
// 64-byte blocks from p while a block and the room for its output (128
// bytes) are left, and stops before the first block that holds anything odd
// (see modules/big5p_blocks/block_masks.h); the caller's character-at-a-time
// path goes on from there.
// A block of ASCII is widened at once; in any other block the characters'
// first bytes are widened and packed together (the compress step), and then
// the pairs' units are written over their places from the table. No store
// reaches past the block's last unit.
#ifndef MODULES_BIG5P_UCS2BE_BLOCKS_X86_H
#define MODULES_BIG5P_UCS2BE_BLOCKS_X86_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modules/big5p_blocks/block_masks.h"
#include "modules/big5p_blocks/classes_x86.h"
#include "modules/big5p_ucs2be/units.h"

namespace big5p_ucs2be {
namespace {

using namespace big5p_blocks;

inline bool block_fits(const unsigned char *p, const unsigned char *end, const unsigned char *o,
                       const unsigned char *o_end) {
  return end - p >= BLOCK && o_end - o >= 2 * BLOCK;
}

// Writes the pairs' units over the places the compress step gave their lead
// bytes: a character's place is its byte's offset less one for every pair
// before it. Always inlined, so that it runs with the instructions of its
// caller's level (BMI's lowest-bit steps at avx2 and up).
__attribute__((always_inline)) inline void patch_pairs(const unsigned char *p, unsigned char *o,
                                                       const block_layout &l) {
  size_t pairs_before = 0;
  for (uint64_t leads = l.leads; leads != 0; leads &= leads - 1, ++pairs_before) {
    const size_t j = static_cast<unsigned>(__builtin_ctzll(leads));
    store_unit(o + 2 * (j - pairs_before), pair_cell_at(p + j));
  }
}

// --- AVX2 (with SSSE3's byte shuffle, POPCNT and BMI) ----------------------

// For each mask of 8 units, the byte shuffle that packs the units whose bit
// is set to the front, in order.
constexpr std::array<std::array<unsigned char, 16>, 256> make_pack_shuffles() {
  std::array<std::array<unsigned char, 16>, 256> table{};
  for (int mask = 0; mask < 256; ++mask) {
    int k = 0;
    for (int i = 0; i < 8; ++i)
      if (mask & (1 << i)) {
        table[mask][2 * k] = static_cast<unsigned char>(2 * i);
        table[mask][2 * k + 1] = static_cast<unsigned char>(2 * i + 1);
        ++k;
      }
    for (; k < 8; ++k) table[mask][2 * k] = table[mask][2 * k + 1] = 0x80;
  }
  return table;
}
alignas(16) inline constexpr auto PACK_SHUFFLES = make_pack_shuffles();

// Stores the first n bytes (n even, at most 16) of v.
__attribute__((target("ssse3"))) inline void store_first(unsigned char *o, __m128i v, int n) {
  alignas(16) unsigned char bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i *>(bytes), v);
  if (n >= 8) {
    std::memcpy(o, bytes, 8);
    std::memcpy(o + n - 8, bytes + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(o, bytes, 4);
    std::memcpy(o + n - 4, bytes + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(o, bytes, 2);
  }
}

// A clean block that is not all ASCII, with SSSE3's byte shuffle: each
// group of eight bytes' first bytes is widened and packed (PACK_SHUFFLES),
// and then the pairs' units are written over their places. Returns the
// output's end.
__attribute__((target("ssse3,popcnt"), always_inline)) inline unsigned char *
convert_mixed_block_ssse3(const unsigned char *p, unsigned char *o, const block_layout &l) {
  // A group's whole 16-byte store runs past its own units into the
  // places of the groups after it, which overwrite them. A group of eight
  // bytes holds at least four characters (no two lead bytes are next to
  // each other), so the stores of groups 0-5 end within the units of the
  // next two groups; group 6 stores its units alone when it and the last
  // group hold fewer than eight (a block that ends in a lead byte can leave
  // the last group three), and the last group always does, so that no
  // store reaches past the block's last unit. Unrolled, with no test for
  // the first groups: a test per group was mispredicted at the block's end.
  const size_t total = static_cast<size_t>(__builtin_popcountll(l.starts));
  size_t placed = 0;
#pragma GCC unroll 8
  for (int g = 0; g < 8; ++g) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + 8 * g));
    const __m128i units = _mm_unpacklo_epi8(_mm_setzero_si128(), bytes);
    const unsigned keep = static_cast<unsigned>(l.starts >> (8 * g)) & 0xFF;
    const __m128i packed = _mm_shuffle_epi8(
        units, _mm_load_si128(reinterpret_cast<const __m128i *>(PACK_SHUFFLES[keep].data())));
    const size_t count = static_cast<size_t>(__builtin_popcount(keep));
    if (g < 6 || (g == 6 && placed + 8 <= total))
      _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 2 * placed), packed);
    else
      store_first(o + 2 * placed, packed, static_cast<int>(2 * count));
    placed += count;
  }
  patch_pairs(p, o, l);
  return o + 2 * placed;
}

__attribute__((target("avx2,popcnt,bmi"))) inline void convert_blocks_avx2(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  // Local cursors: a store of output bytes could otherwise alias the
  // caller's cursors and force them back to memory at every character.
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  const __m256i zero = _mm256_setzero_si256();
  while (block_fits(p, end, o, o_end)) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    const uint64_t high = mask_of(v0, v1);
    const uint64_t zeros = mask_of(_mm256_cmpeq_epi8(v0, zero), _mm256_cmpeq_epi8(v1, zero));
    if ((high | zeros) == 0) {
      for (int q = 0; q < 4; ++q) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * q));
        const __m256i units = _mm256_slli_epi16(_mm256_cvtepu8_epi16(bytes), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + 32 * q), units);
      }
      p += BLOCK;
      o += 2 * BLOCK;
      continue;
    }
    const block_layout l = layout_of(classes_avx2(v0, v1, high, zeros));
    if (!l.clean) break;
    o = convert_mixed_block_ssse3(p, o, l);
    p += l.length;
  }
  p_cursor = p;
  o_cursor = o;
}

// --- SSE4.2 (x86-64-v2: with SSSE3's byte shuffle and POPCNT) ---------------

// A block of ASCII is tested for NUL with one compare of the least of its
// bytes; any other block is classified from the four vectors already
// loaded (classes_sse41: one movemask a vector besides the high bits), and
// packed as at avx2.
__attribute__((target("sse4.2,ssse3,popcnt"))) inline void convert_blocks_sse42(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  // Local cursors: a store of output bytes could otherwise alias the
  // caller's cursors and force them back to memory at every character.
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  const __m128i zero = _mm_setzero_si128();
  while (block_fits(p, end, o, o_end)) {
    __m128i v[4];
    uint64_t high = 0;
    for (int q = 0; q < 4; ++q) {
      v[q] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * q));
      high |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v[q]))) << (16 * q);
    }
    if (high == 0) {
      const __m128i least = _mm_min_epu8(_mm_min_epu8(v[0], v[1]), _mm_min_epu8(v[2], v[3]));
      const __m128i nul = _mm_cmpeq_epi8(least, zero);
      if (!_mm_testz_si128(nul, nul)) break;
      for (int q = 0; q < 4; ++q) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 32 * q), _mm_unpacklo_epi8(zero, v[q]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 32 * q + 16),
                         _mm_unpackhi_epi8(zero, v[q]));
      }
      p += BLOCK;
      o += 2 * BLOCK;
      continue;
    }
    if (has_nul_or_ff_sse41(v)) break;
    const block_layout l = layout_of(classes_sse41(v, high));
    if (!l.clean) break;
    o = convert_mixed_block_ssse3(p, o, l);
    p += l.length;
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

__attribute__((target("avx512f,avx512bw,avx512vl,popcnt,bmi"))) inline void convert_blocks_avx512(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  // Local cursors: a store of output bytes could otherwise alias the
  // caller's cursors and force them back to memory at every character.
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  while (block_fits(p, end, o, o_end)) {
    const __m512i v = _mm512_loadu_si512(p);
    const uint64_t high = _mm512_movepi8_mask(v);
    const uint64_t zeros = _mm512_testn_epi8_mask(v, v);
    if ((high | zeros) == 0) {
      const __m512i lo = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v));
      const __m512i hi = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1));
      _mm512_storeu_si512(o, _mm512_slli_epi16(lo, 8));
      _mm512_storeu_si512(o + 64, _mm512_slli_epi16(hi, 8));
      p += BLOCK;
      o += 2 * BLOCK;
      continue;
    }
    const block_layout l = layout_of(classes_avx512(v, high, zeros));
    if (!l.clean) break;
    int placed = 0;
    for (int q = 0; q < 4; ++q) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * q));
      const __m512i units = _mm512_slli_epi32(_mm512_cvtepu8_epi32(bytes), 8);
      const auto keep = static_cast<__mmask16>(l.starts >> (16 * q));
      const __m256i packed = _mm512_cvtepi32_epi16(_mm512_maskz_compress_epi32(keep, units));
      const int count = __builtin_popcount(keep);
      _mm256_mask_storeu_epi16(o + 2 * placed, static_cast<__mmask16>((1u << count) - 1), packed);
      placed += count;
    }
    patch_pairs(p, o, l);
    p += l.length;
    o += 2 * placed;
  }
  p_cursor = p;
  o_cursor = o;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace
}  // namespace big5p_ucs2be

#endif
#endif
