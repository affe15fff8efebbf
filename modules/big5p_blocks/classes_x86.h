// The byte classes of a 64-byte block of BIG5+ (block_masks.h) with the
// x86-64 vector extensions, one function per CPU level (see
// modules/cpu_level.h). Each takes the masks of bytes >= 0x80 and of NUL that
// its caller has already made (for the test whether the block is all ASCII)
// and adds the others; classes_sse41 is for a block its caller has found
// free of NUL and 0xFF.
#ifndef MODULES_BIG5P_BLOCKS_CLASSES_X86_H
#define MODULES_BIG5P_BLOCKS_CLASSES_X86_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

#include "modules/big5p_blocks/block_masks.h"

namespace big5p_blocks {
namespace {

// --- SSE2 -----------------------------------------------------------------

inline byte_classes classes_sse2(const unsigned char *p, uint64_t high, uint64_t zero) {
  byte_classes c{high, zero, 0, 0, 0};
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * q));
    const int shift = 16 * q;
    c.is_80 |= static_cast<uint64_t>(static_cast<uint32_t>(
                   _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0x80))))))
               << shift;
    c.is_ff |= static_cast<uint64_t>(static_cast<uint32_t>(
                   _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xFF))))))
               << shift;
    c.below_40 |= static_cast<uint64_t>(static_cast<uint32_t>(
                      _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(0x40), v))))
                  << shift;
  }
  return c;
}

// --- SSE4.1 (for the sse42 level) -------------------------------------------

// Whether the block loaded as v (bytes 16q to 16q + 15 in v[q]) holds a NUL
// or a 0xFF byte anywhere; a block path leaves such a block to the
// character path, which is exact where layout_of would have taken all of it
// but a 0xFF lead byte at its end.
__attribute__((target("sse4.1"))) inline bool has_nul_or_ff_sse41(const __m128i v[4]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi8(-1);
  __m128i found = zero;
  for (int q = 0; q < 4; ++q)
    found =
        _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(v[q], zero), _mm_cmpeq_epi8(v[q], ones)));
  return !_mm_testz_si128(found, found);
}

// The classes of a block loaded as v with the mask high of its bytes >=
// 0x80, for a block without NUL or 0xFF (has_nul_or_ff_sse41): zero and
// is_ff are empty, and one mask of the bytes that are 0x80 or below 0x40
// stands for both is_80 and below_40, since layout_of reads is_80 only at
// lead bytes (>= 0x80) and below_40 only at trail bytes below 0x80, where
// the one mask is each of them. One movemask a vector instead of four.
inline byte_classes classes_sse41(const __m128i v[4], uint64_t high) {
  const __m128i x80 = _mm_set1_epi8(char(0x80));
  const __m128i x3f = _mm_set1_epi8(0x3F);
  uint64_t odd = 0;
  for (int q = 0; q < 4; ++q) {
    const __m128i below_40 = _mm_cmpeq_epi8(_mm_min_epu8(v[q], x3f), v[q]);
    odd |= static_cast<uint64_t>(static_cast<uint32_t>(
               _mm_movemask_epi8(_mm_or_si128(below_40, _mm_cmpeq_epi8(v[q], x80)))))
           << (16 * q);
  }
  return {high, 0, odd, 0, odd};
}

// --- AVX2 -------------------------------------------------------------------

// The sign bits of 64 bytes, a then b.
__attribute__((target("avx2"))) inline uint64_t mask_of(__m256i a, __m256i b) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(a)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(b))) << 32;
}

// The classes of the block loaded as v0 (bytes 0-31) and v1 (32-63).
__attribute__((target("avx2"))) inline byte_classes classes_avx2(__m256i v0, __m256i v1,
                                                                 uint64_t high, uint64_t zeros) {
  const __m256i x80 = _mm256_set1_epi8(char(0x80));
  const __m256i xff = _mm256_set1_epi8(char(0xFF));
  const __m256i x40 = _mm256_set1_epi8(0x40);
  return {high, zeros, mask_of(_mm256_cmpeq_epi8(v0, x80), _mm256_cmpeq_epi8(v1, x80)),
          mask_of(_mm256_cmpeq_epi8(v0, xff), _mm256_cmpeq_epi8(v1, xff)),
          mask_of(_mm256_cmpgt_epi8(x40, v0), _mm256_cmpgt_epi8(x40, v1))};
}

// --- AVX-512 (F, BW) --------------------------------------------------------

// The classes of the block loaded as v.
__attribute__((target("avx512f,avx512bw"))) inline byte_classes classes_avx512(__m512i v,
                                                                               uint64_t high,
                                                                               uint64_t zeros) {
  return {high, zeros, _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(char(0x80))),
          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(char(0xFF))),
          _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(0x40))};
}

}  // namespace
}  // namespace big5p_blocks

#endif
#endif
