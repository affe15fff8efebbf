// Block conversion of UTF-8 into BIG5+ with the x86-64 vector extensions,
// one function per level (see modules/cpu_level.h; AVX-512 machines use the
// AVX2 blocks, which the benchmark finds faster there). Each converts whole
// 64-byte blocks from p while a block (and 16 bytes after it) and the room
// for its output (at most 64 bytes, 16 after them, and the saved window) are
// left, and stops before the first block that holds anything else than
// ASCII but NUL and well-formed three-byte characters whose code point has a
// BIG5+ code; the caller's character-at-a-time path goes on from there.
//
// The bytes of a block are classified at once: bytes >= 0x80, NUL, the lead
// bytes of three-byte characters (E0-EF) and continuation bytes (80-BF). A
// block is clean when it holds nothing else and the continuation bytes are
// exactly the two after each lead byte; a character that starts at byte 62
// or 63 goes on past the block and is left to the next one. A block of
// ASCII is copied at once. Any other clean block is converted into a buffer
// of its own: the ASCII bytes before each character are copied 16 at a
// time, the stores running past them, and the character's code
// (big5p_codec::unicode_to_big5p) is stored after them as its two bytes;
// what comes after overwrites what ran past. An overlong form, a surrogate
// or a code point without a code makes the block odd, and nothing of it is
// written. The buffer's bytes of the block's output are then copied to the
// output exactly (four 16-byte copies that overlap), so that no store
// reaches past the output and nothing past the output cursor changes. (The
// copy costs less than a pass that looked the codes up before the block is
// written, and nothing measurable on the benchmark's text.)
#ifndef MODULES_UTF8_BIG5P_BLOCKS_X86_H
#define MODULES_UTF8_BIG5P_BLOCKS_X86_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "encodings/BIG5+_ops.h"
#include "modules/copy_run_x86.h"

namespace utf8_big5p {
namespace {

using copy_run_x86::copy_run;
using copy_run_x86::RUN_PAST;

inline constexpr ptrdiff_t BLOCK = 64;

// Byte classes of one block, one bit per byte.
struct utf8_classes {
  uint64_t high;   // >= 0x80
  uint64_t zero;   // == 0x00
  uint64_t lead3;  // E0-EF
  uint64_t cont;   // 80-BF
};

// The three-byte characters of a block and how much of it is taken.
struct utf8_layout {
  uint64_t leads;  // first bytes of the three-byte characters taken
  int length;      // bytes taken: 64, or 62 or 63 when a character starts
                   // there and goes on past the block
  bool clean;      // nothing but ASCII (no NUL) and whole three-byte characters
};

inline utf8_layout layout_of(const utf8_classes &c) {
  const uint64_t expected_cont = (c.lead3 << 1) | (c.lead3 << 2);
  const uint64_t other = c.high & ~c.lead3 & ~c.cont;
  const uint64_t tail = c.lead3 & (3ull << 62);
  return {c.lead3 & ~tail, tail == 0 ? 64 : __builtin_ctzll(tail),
          (c.zero | other | (c.cont ^ expected_cont)) == 0};
}

// The code point that a three-byte character starting at each byte of a
// block would have: the low four bits of the byte, then the low six bits of
// the next two (a 16-bit lane shifted left by 12 keeps the low four bits).
// Each level computes them for all 64 bytes at once, reading up to two
// bytes past the block.
using block_code_points = uint16_t[BLOCK];

// The code of a three-byte character with the code point code_point, or 0
// when it has none (or is an overlong form).
inline uint32_t code_of(uint32_t code_point) {
  const uint32_t code = big5p_codec::unicode_to_big5p(code_point);
  return code_point >= 0x800 ? code : 0;
}

inline void store_code(unsigned char *o, uint32_t code) {
  const uint16_t bytes = static_cast<uint16_t>(__builtin_bswap16(static_cast<uint16_t>(code)));
  std::memcpy(o, &bytes, sizeof bytes);
}

// A clean block that is not all ASCII, written from o: returns the output's
// end, or null when a character has no code.
inline unsigned char *convert_mixed_block(const unsigned char *p, unsigned char *o,
                                          const utf8_layout &l, const block_code_points &cps) {
  const unsigned char *run = p;
  for (uint64_t leads = l.leads; leads != 0; leads &= leads - 1) {
    const int at = __builtin_ctzll(leads);
    const unsigned char *const lead = p + at;
    const uint32_t code = code_of(cps[at]);
    if (code == 0) return nullptr;
    o = copy_run(run, lead, o);
    store_code(o, code);
    o += 2;
    run = lead + 3;
  }
  return copy_run(run, p + l.length, o);
}

// A clean block writes at least 41 bytes (two for every three) and at most
// 64; it is converted into a buffer, its stores running up to RUN_PAST bytes
// past its output there, and copied from there exactly.
inline constexpr ptrdiff_t LEAST_BLOCK_OUTPUT = 41;
static_assert(LEAST_BLOCK_OUTPUT >= 32, "copy_block_output copies 32 bytes or more");

// The n bytes (32 to 64) of a block's output from bytes to o, in four
// 16-byte copies of which the last two overlap the first two.
inline void copy_block_output(const unsigned char *bytes, ptrdiff_t n, unsigned char *o) {
  copy_run_x86::copy16(bytes, o);
  copy_run_x86::copy16(bytes + 16, o + 16);
  copy_run_x86::copy16(bytes + n - 32, o + n - 32);
  copy_run_x86::copy16(bytes + n - 16, o + n - 16);
}

inline bool block_fits(const unsigned char *p, const unsigned char *end, const unsigned char *o,
                       const unsigned char *o_end) {
  return end - p >= BLOCK + RUN_PAST && o_end - o >= BLOCK;
}

// --- SSE2 -----------------------------------------------------------------

inline __m128i code_points_sse2(__m128i b0, __m128i b1, __m128i b2) {
  const __m128i low6 = _mm_set1_epi16(0x3F);
  return _mm_or_si128(
      _mm_or_si128(_mm_slli_epi16(b0, 12), _mm_slli_epi16(_mm_and_si128(b1, low6), 6)),
      _mm_and_si128(b2, low6));
}

inline void code_points_sse2(const unsigned char *p, block_code_points &cps) {
  const __m128i zero = _mm_setzero_si128();
  for (int q = 0; q < BLOCK; q += 16) {
    __m128i b[3];
    for (int k = 0; k < 3; ++k)
      b[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + q + k));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cps + q),
                     code_points_sse2(_mm_unpacklo_epi8(b[0], zero), _mm_unpacklo_epi8(b[1], zero),
                                      _mm_unpacklo_epi8(b[2], zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(cps + q + 8),
                     code_points_sse2(_mm_unpackhi_epi8(b[0], zero), _mm_unpackhi_epi8(b[1], zero),
                                      _mm_unpackhi_epi8(b[2], zero)));
  }
}

inline void convert_blocks_sse2(const unsigned char *&p_cursor, const unsigned char *end,
                                unsigned char *&o_cursor, const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  const __m128i zero = _mm_setzero_si128();
  while (block_fits(p, end, o, o_end)) {
    __m128i v[4];
    utf8_classes c{0, 0, 0, 0};
    for (int q = 0; q < 4; ++q) {
      v[q] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * q));
      const int shift = 16 * q;
      const auto bits = [shift](__m128i m) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m))) << shift;
      };
      c.high |= bits(v[q]);
      c.zero |= bits(_mm_cmpeq_epi8(v[q], zero));
    }
    if ((c.high | c.zero) == 0) {
      for (int q = 0; q < 4; ++q) _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16 * q), v[q]);
      p += BLOCK;
      o += BLOCK;
      continue;
    }
    for (int q = 0; q < 4; ++q) {
      const int shift = 16 * q;
      const auto bits = [shift](__m128i m) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m))) << shift;
      };
      c.lead3 |= bits(_mm_cmpeq_epi8(_mm_and_si128(v[q], _mm_set1_epi8(char(0xF0))),
                                     _mm_set1_epi8(char(0xE0))));
      c.cont |= bits(_mm_cmplt_epi8(v[q], _mm_set1_epi8(char(0xC0))));
    }
    const utf8_layout l = layout_of(c);
    if (!l.clean) break;
    block_code_points cps;
    code_points_sse2(p, cps);
    alignas(16) unsigned char bytes[BLOCK + RUN_PAST];
    unsigned char *const bytes_end = convert_mixed_block(p, bytes, l, cps);
    if (bytes_end == nullptr) break;
    copy_block_output(bytes, bytes_end - bytes, o);
    o += bytes_end - bytes;
    p += l.length;
  }
  p_cursor = p;
  o_cursor = o;
}

// --- AVX2 -----------------------------------------------------------------

// The sign bits of 64 bytes, a then b.
__attribute__((target("avx2"))) inline uint64_t mask_of(__m256i a, __m256i b) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(a)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(b))) << 32;
}

__attribute__((target("avx2"))) inline void code_points_avx2(const unsigned char *p,
                                                             block_code_points &cps) {
  const __m256i low6 = _mm256_set1_epi16(0x3F);
  for (int q = 0; q < BLOCK; q += 16) {
    __m256i b[3];
    for (int k = 0; k < 3; ++k)
      b[k] = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + q + k)));
    const __m256i cp =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(b[0], 12),
                                        _mm256_slli_epi16(_mm256_and_si256(b[1], low6), 6)),
                        _mm256_and_si256(b[2], low6));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(cps + q), cp);
  }
}

__attribute__((target("avx2,bmi"))) inline void convert_blocks_avx2(const unsigned char *&p_cursor,
                                                                    const unsigned char *end,
                                                                    unsigned char *&o_cursor,
                                                                    const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  const __m256i zero = _mm256_setzero_si256();
  while (block_fits(p, end, o, o_end)) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
    const uint64_t high = mask_of(v0, v1);
    const uint64_t zeros = mask_of(_mm256_cmpeq_epi8(v0, zero), _mm256_cmpeq_epi8(v1, zero));
    if ((high | zeros) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), v0);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + 32), v1);
      p += BLOCK;
      o += BLOCK;
      continue;
    }
    const __m256i xf0 = _mm256_set1_epi8(char(0xF0));
    const __m256i xe0 = _mm256_set1_epi8(char(0xE0));
    const __m256i xc0 = _mm256_set1_epi8(char(0xC0));
    const utf8_classes c{high, zeros,
                         mask_of(_mm256_cmpeq_epi8(_mm256_and_si256(v0, xf0), xe0),
                                 _mm256_cmpeq_epi8(_mm256_and_si256(v1, xf0), xe0)),
                         mask_of(_mm256_cmpgt_epi8(xc0, v0), _mm256_cmpgt_epi8(xc0, v1))};
    const utf8_layout l = layout_of(c);
    if (!l.clean) break;
    block_code_points cps;
    code_points_avx2(p, cps);
    alignas(16) unsigned char bytes[BLOCK + RUN_PAST];
    unsigned char *const bytes_end = convert_mixed_block(p, bytes, l, cps);
    if (bytes_end == nullptr) break;
    copy_block_output(bytes, bytes_end - bytes, o);
    o += bytes_end - bytes;
    p += l.length;
  }
  p_cursor = p;
  o_cursor = o;
}

}  // namespace
}  // namespace utf8_big5p

#endif
#endif
