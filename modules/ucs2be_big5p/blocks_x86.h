// Stretches of ASCII in UCS-2BE narrowed to BIG5+ bytes with the x86-64
// vector extensions, one function per level (see
// modules/cpu_level.h): blocks of 16 units (SSE2) or 32 units
// (AVX2, and AVX-512 machines) whose units are all 0001-007F become their
// low bytes at once. Each function converts blocks from p while a block and
// the room for its output are left, and returns how many units the caller's
// unit-at-a-time path is to take next (take_of); the blocks resume after
// them.
#ifndef MODULES_UCS2BE_BIG5P_BLOCKS_X86_H
#define MODULES_UCS2BE_BIG5P_BLOCKS_X86_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace ucs2be_big5p {
namespace {

// The units of a block that is not all ASCII for the unit-at-a-time path:
// those up to its last unit that is no ASCII (up_to_last of them) when the
// ASCII after that fills half a block or more, so that the next block starts
// there (runs of ASCII in text are seldom aligned to blocks); else the whole
// block, which keeps the unit path's stretches of one length. Without a
// whole block or its room left, a block's units too.
inline size_t take_of(size_t up_to_last, size_t block_units) {
  return block_units - up_to_last >= block_units / 2 ? up_to_last : block_units;
}

// --- SSE2: 16 units ---------------------------------------------------------

inline constexpr size_t SSE2_BLOCK_UNITS = 16;

// All-ones lanes for the units of v (as read from memory: high byte first)
// that are 0001-007F: high byte zero, low byte below 0x80 and not zero.
inline __m128i ascii_units_sse2(__m128i v) {
  // As little-endian 16-bit lanes a unit is high | low << 8.
  const __m128i outside = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0x80FF)));
  const __m128i ascii = _mm_cmpeq_epi16(outside, _mm_setzero_si128());
  const __m128i nul = _mm_cmpeq_epi16(v, _mm_setzero_si128());
  return _mm_andnot_si128(nul, ascii);
}

inline size_t convert_ascii_blocks_sse2(const unsigned char *&p_cursor, const unsigned char *end,
                                        unsigned char *&o_cursor, const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  size_t to_take = SSE2_BLOCK_UNITS;
  while (static_cast<size_t>(end - p) >= 2 * SSE2_BLOCK_UNITS &&
         static_cast<size_t>(o_end - o) >= SSE2_BLOCK_UNITS) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    // One bit per unit.
    const auto ascii = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(ascii_units_sse2(a), ascii_units_sse2(b))));
    if (ascii != 0xFFFF) {
      to_take = take_of(static_cast<size_t>(32 - __builtin_clz(~ascii & 0xFFFF)), SSE2_BLOCK_UNITS);
      break;
    }
    const __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), bytes);
    p += 2 * SSE2_BLOCK_UNITS;
    o += SSE2_BLOCK_UNITS;
  }
  p_cursor = p;
  o_cursor = o;
  return to_take;
}

// --- AVX2: 32 units ---------------------------------------------------------

inline constexpr size_t AVX2_BLOCK_UNITS = 32;

__attribute__((target("avx2"))) inline __m256i ascii_units_avx2(__m256i v) {
  const __m256i outside = _mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0x80FF)));
  const __m256i ascii = _mm256_cmpeq_epi16(outside, _mm256_setzero_si256());
  const __m256i nul = _mm256_cmpeq_epi16(v, _mm256_setzero_si256());
  return _mm256_andnot_si256(nul, ascii);
}

__attribute__((target("avx2"))) inline size_t convert_ascii_blocks_avx2(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  size_t to_take = AVX2_BLOCK_UNITS;
  while (static_cast<size_t>(end - p) >= 2 * AVX2_BLOCK_UNITS &&
         static_cast<size_t>(o_end - o) >= AVX2_BLOCK_UNITS) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    // One bit per unit; the pack works within 128-bit lanes (a0 b0 a1 b1),
    // put back in order.
    const __m256i ascii_lanes = _mm256_permute4x64_epi64(
        _mm256_packs_epi16(ascii_units_avx2(a), ascii_units_avx2(b)), 0xD8);
    const auto ascii = static_cast<uint32_t>(_mm256_movemask_epi8(ascii_lanes));
    if (ascii != 0xFFFFFFFFu) {
      to_take = take_of(static_cast<size_t>(32 - __builtin_clz(~ascii)), AVX2_BLOCK_UNITS);
      break;
    }
    const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
    const __m256i bytes = _mm256_permute4x64_epi64(packed, 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), bytes);
    p += 2 * AVX2_BLOCK_UNITS;
    o += AVX2_BLOCK_UNITS;
  }
  p_cursor = p;
  o_cursor = o;
  return to_take;
}

}  // namespace
}  // namespace ucs2be_big5p

#endif

#endif
