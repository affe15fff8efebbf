// Stretches of ASCII in UTF-8 copied to BIG5+ with the x86-64 vector
// extensions, one function per level (see modules/cpu_level.h): blocks of
// 16 bytes (SSE2), 32 bytes (AVX2) or 64 bytes (AVX-512) that hold only
// bytes 01-7F are copied at once. Each function converts blocks from p while
// a block and the room for it are left, and returns how many bytes the
// caller's character-at-a-time path is to take next (take_of); the blocks
// resume after them.
#ifndef MODULES_UTF8_BIG5P_BLOCKS_X86_H
#define MODULES_UTF8_BIG5P_BLOCKS_X86_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace utf8_big5p {
namespace {

// The bytes of a block that is not all ASCII for the character path: those
// up to its last byte that is no ASCII (up_to_last of them) when the ASCII
// after that fills half a block or more, so that the next block starts
// there; else the whole block. (As for UCS-2BE to BIG5+.)
inline size_t take_of(size_t up_to_last, size_t block) {
  return block - up_to_last >= block / 2 ? up_to_last : block;
}

// --- SSE2: 16 bytes -----------------------------------------------------------

inline size_t convert_ascii_blocks_sse2(const unsigned char *&p_cursor, const unsigned char *end,
                                        unsigned char *&o_cursor, const unsigned char *o_end) {
  constexpr size_t BLOCK = 16;
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  size_t to_take = BLOCK;
  while (static_cast<size_t>(end - p) >= BLOCK && static_cast<size_t>(o_end - o) >= BLOCK) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Bytes that are no ASCII (high bit set) or NUL, one bit each.
    const auto odd = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_setzero_si128()))));
    if (odd != 0) {
      to_take = take_of(static_cast<size_t>(32 - __builtin_clz(odd)), BLOCK);
      break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v);
    p += BLOCK;
    o += BLOCK;
  }
  p_cursor = p;
  o_cursor = o;
  return to_take;
}

// --- AVX2: 32 bytes -----------------------------------------------------------

__attribute__((target("avx2"))) inline size_t convert_ascii_blocks_avx2(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  constexpr size_t BLOCK = 32;
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  size_t to_take = BLOCK;
  while (static_cast<size_t>(end - p) >= BLOCK && static_cast<size_t>(o_end - o) >= BLOCK) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const auto odd = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(v, _mm256_cmpeq_epi8(v, _mm256_setzero_si256()))));
    if (odd != 0) {
      to_take = take_of(static_cast<size_t>(32 - __builtin_clz(odd)), BLOCK);
      break;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), v);
    p += BLOCK;
    o += BLOCK;
  }
  p_cursor = p;
  o_cursor = o;
  return to_take;
}

// --- AVX-512 (F, BW): 64 bytes ----------------------------------------------

#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

__attribute__((target("avx512f,avx512bw"))) inline size_t convert_ascii_blocks_avx512(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  constexpr size_t BLOCK = 64;
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  size_t to_take = BLOCK;
  while (static_cast<size_t>(end - p) >= BLOCK && static_cast<size_t>(o_end - o) >= BLOCK) {
    const __m512i v = _mm512_loadu_si512(p);
    const uint64_t odd = _mm512_movepi8_mask(v) | _mm512_testn_epi8_mask(v, v);
    if (odd != 0) {
      to_take = take_of(static_cast<size_t>(64 - __builtin_clzll(odd)), BLOCK);
      break;
    }
    _mm512_storeu_si512(o, v);
    p += BLOCK;
    o += BLOCK;
  }
  p_cursor = p;
  o_cursor = o;
  return to_take;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace
}  // namespace utf8_big5p

#endif
#endif
