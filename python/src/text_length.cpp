#include "python/src/text_length.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "modules/big5p_blocks/block_masks.h"
#include "modules/cpu_level.h"

namespace big5plus_py {
namespace {

// Bit masks of the 64 bytes at p (bit i for byte i): those from 0x80 on,
// and those of them that are no lead byte (0x80, 0xFF).
struct block_masks {
  uint64_t high;
  uint64_t no_lead;
};

inline block_masks masks_of(const unsigned char *p) {
#if defined(__x86_64__)
  // SSE2 is part of every x86-64 CPU.
  block_masks m{0, 0};
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * q));
    const __m128i odd = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0x80))),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xFF))));
    m.high |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v))) << (16 * q);
    m.no_lead |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(odd))) << (16 * q);
  }
  return m;
#else
  block_masks m{0, 0};
  for (int i = 0; i < 64; ++i) {
    m.high |= static_cast<uint64_t>(p[i] >> 7) << i;
    m.no_lead |= static_cast<uint64_t>(p[i] == 0x80 || p[i] == 0xFF) << i;
  }
  return m;
#endif
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline block_masks masks_of_avx2(const unsigned char *p) {
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
  const __m256i x80 = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i xff = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i odd0 = _mm256_or_si256(_mm256_cmpeq_epi8(v0, x80), _mm256_cmpeq_epi8(v0, xff));
  const __m256i odd1 = _mm256_or_si256(_mm256_cmpeq_epi8(v1, x80), _mm256_cmpeq_epi8(v1, xff));
  return {static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(v0))) |
              static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(v1))) << 32,
          static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(odd0))) |
              static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(odd1))) << 32};
}
#endif

// The two-byte characters of a block one byte at a time, from its first
// byte (its second when the first is a trail byte): a byte below 0x80,
// 0x80 or 0xFF is one (the reader reports those two alone), any other takes
// the byte after it. Stores whether the last starts at the last byte.
inline uint64_t leads_one_by_one(const unsigned char *block, uint64_t carry, uint64_t *next_carry) {
  uint64_t leads = 0;
  size_t i = static_cast<size_t>(carry);
  while (i < 64) {
    const unsigned b = block[i];
    if (b < 0x80 || b == 0x80 || b == 0xFF) {
      ++i;
      continue;
    }
    leads |= uint64_t{1} << i;
    i += 2;
  }
  *next_carry = i > 64 ? 1 : 0;
  return leads;
}

// The lead bytes of a block that starts at a character, from its bytes from
// 0x80 on: within a run of them, those at an even distance from the run's
// start (block_masks.h).
inline uint64_t leads_of(uint64_t high) {
  constexpr uint64_t EVEN = 0x5555555555555555ull;
  const uint64_t run_starts = high & ~(high << 1);
  const uint64_t even_runs = high & ~(high + (run_starts & EVEN));
  return high & ~(even_runs ^ EVEN);
}

// Whether one of the lead bytes of a block (bit i for byte i) is one whose
// every code decodes to U+0100 or above.
inline bool any_two_byte_row(const unsigned char *block, uint64_t leads) {
  for (; leads != 0; leads &= leads - 1)
    if (block[__builtin_ctzll(leads)] - 0xA1u > 1) return true;
  return false;
}

// The lead bytes of one block, given whether its first byte is the trail
// byte of a pair from the block before (carry: 0 or 1), and the carry for
// the next block.
template <block_masks (*masks_at)(const unsigned char *)>
inline uint64_t block_leads(const unsigned char *block, uint64_t carry, uint64_t *next_carry) {
  const block_masks masks = masks_at(block);
  const uint64_t high = masks.high;
  // The leads as if the block started at a character. With a carry the
  // run at the first byte has its parity the other way round; only a run
  // through the whole block carries the carry on, and any other run that
  // reaches the last byte starts after a byte below 0x80, whatever the
  // carry: the carry's chain is short, and later blocks' loads and counts
  // need not wait for it.
  const uint64_t without = leads_of(high);
  const uint64_t first_run = high & ~(high + 1);
  uint64_t leads = without ^ (first_run & (uint64_t{0} - carry));
  *next_carry = (without >> 63) | (carry & uint64_t{high == ~uint64_t{0}});
  // 0x80 or 0xFF where a lead byte would be is a character alone, and a
  // run starts afresh after it: rare, and counted a byte at a time.
  if ((leads & masks.no_lead) != 0) leads = leads_one_by_one(block, carry, next_carry);
  return leads;
}

template <block_masks (*masks_at)(const unsigned char *)>
inline text_length count(const unsigned char *data, size_t size) {
  using big5p_blocks::BLOCK;
  size_t leads = 0;
  bool two_byte_kind = false;
  uint64_t carry = 0;
  size_t pos = 0;
  // Whole blocks of 64 bytes at fixed steps, so that no load waits for the
  // count, all but the last; the last (whole or not) after them, its bytes
  // followed by bytes below 0x80.
  for (; size - pos > static_cast<size_t>(BLOCK); pos += BLOCK) {
    uint64_t next_carry;
    const uint64_t l = block_leads<masks_at>(data + pos, carry, &next_carry);
    leads += static_cast<size_t>(__builtin_popcountll(l));
    if (!two_byte_kind && l != 0) two_byte_kind = any_two_byte_row(data + pos, l);
    carry = next_carry;
  }
  const size_t left = size - pos;
  if (left > 0) {
    unsigned char last[BLOCK] = {};
    std::memcpy(last, data + pos, left);
    uint64_t next_carry;
    // A lead byte at the very end has no byte after it: a character alone.
    const uint64_t l =
        block_leads<masks_at>(last, carry, &next_carry) & ~(uint64_t{1} << (left - 1));
    leads += static_cast<size_t>(__builtin_popcountll(l));
    if (!two_byte_kind && l != 0) two_byte_kind = any_two_byte_row(last, l);
  }
  return {size - leads, two_byte_kind};
}

// Each level's count, with its mask of a block inlined.
__attribute__((flatten)) text_length count_portable(const unsigned char *data, size_t size) {
  return count<masks_of>(data, size);
}
#if defined(__x86_64__)
__attribute__((target("sse4.2,popcnt"), flatten)) text_length count_sse42(const unsigned char *data,
                                                                          size_t size) {
  return count<masks_of>(data, size);
}
__attribute__((target("avx2,popcnt"), flatten)) text_length count_avx2(const unsigned char *data,
                                                                       size_t size) {
  return count<masks_of_avx2>(data, size);
}
#endif

}  // namespace

text_length text_length_at(int level, const unsigned char *data, size_t size) {
#if defined(__x86_64__)
  if (level >= static_cast<int>(module_cpu::cpu_level::avx2)) return count_avx2(data, size);
  if (level >= static_cast<int>(module_cpu::cpu_level::sse42)) return count_sse42(data, size);
#endif
  static_cast<void>(level);
  return count_portable(data, size);
}

text_length text_length_of(const unsigned char *data, size_t size) {
  return text_length_at(static_cast<int>(module_cpu::active_cpu_level()), data, size);
}

}  // namespace big5plus_py
