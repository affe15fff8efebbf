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

// Bit i set when byte i of the 64 at p is 0x80 or above.
inline uint64_t high_mask(const unsigned char *p) {
#if defined(__x86_64__)
  // SSE2 is part of every x86-64 CPU.
  uint64_t mask = 0;
  for (int q = 0; q < 4; ++q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * q));
    mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v))) << (16 * q);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= static_cast<uint64_t>(p[i] >> 7) << i;
  return mask;
#endif
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline uint64_t high_mask_avx2(const unsigned char *p) {
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(v0))) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(v1))) << 32;
}
#endif

// The lead bytes of a block that starts at a character, from its bytes from
// 0x80 on: within a run of them, those at an even distance from the run's
// start (block_masks.h).
inline uint64_t leads_of(uint64_t high) {
  constexpr uint64_t EVEN = 0x5555555555555555ull;
  const uint64_t run_starts = high & ~(high << 1);
  const uint64_t even_runs = high & ~(high + (run_starts & EVEN));
  return high & ~(even_runs ^ EVEN);
}

// A lead byte whose every code decodes to U+0100 or above.
inline bool leads_two_byte_row(unsigned char lead) { return lead - 0xA1u > 1; }

template <uint64_t (*high_of)(const unsigned char *)>
inline text_length count(const unsigned char *data, size_t size) {
  using big5p_blocks::BLOCK;
  size_t leads = 0;
  bool two_byte_kind = false;
  // Whole blocks of 64 bytes at fixed steps, so that no load waits for the
  // count. A lead byte at a block's last byte makes the next block's first
  // byte its trail byte, after which a run starts afresh (carry).
  uint64_t carry = 0;
  size_t pos = 0;
  unsigned char last[BLOCK];
  for (;;) {
    const unsigned char *block = data + pos;
    const size_t left = size - pos;
    if (left < static_cast<size_t>(BLOCK)) {
      if (left == 0) break;
      // The last bytes, after them bytes below 0x80.
      std::memset(last, 0, sizeof last);
      std::memcpy(last, block, left);
      block = last;
    }
    const uint64_t all_high = high_of(block);
    if (all_high == 0) {
      carry = 0;
    } else {
      // The lead bytes with the first byte a trail byte and without, the
      // carry choosing. Only a run through the whole block carries the
      // carry on; any other run that reaches the last byte starts after a
      // byte below 0x80, whatever the carry: the carry's chain is then two
      // steps a block, and the loads and counts of later blocks need not
      // wait for it.
      const uint64_t without = leads_of(all_high);
      const uint64_t with_carry = leads_of(all_high & ~uint64_t{1});
      const uint64_t pick = uint64_t{0} - carry;
      uint64_t block_leads = (with_carry & pick) | (without & ~pick);
      const uint64_t next_carry = (without >> 63) | (carry & uint64_t{all_high == ~uint64_t{0}});
      // A lead byte at the very end has no byte after it: a character alone.
      if (left <= static_cast<size_t>(BLOCK)) block_leads &= ~(uint64_t{1} << (left - 1));
      leads += static_cast<size_t>(__builtin_popcountll(block_leads));
      for (uint64_t l = block_leads; !two_byte_kind && l != 0; l &= l - 1)
        two_byte_kind = leads_two_byte_row(block[__builtin_ctzll(l)]);
      carry = next_carry;
    }
    if (left <= static_cast<size_t>(BLOCK)) break;
    pos += BLOCK;
  }
  return {size - leads, two_byte_kind};
}

// Each level's count, with its mask of a block inlined.
__attribute__((flatten)) text_length count_portable(const unsigned char *data, size_t size) {
  return count<high_mask>(data, size);
}
#if defined(__x86_64__)
__attribute__((target("sse4.2,popcnt"), flatten)) text_length count_sse42(const unsigned char *data,
                                                                          size_t size) {
  return count<high_mask>(data, size);
}
__attribute__((target("avx2,popcnt"), flatten)) text_length count_avx2(const unsigned char *data,
                                                                       size_t size) {
  return count<high_mask_avx2>(data, size);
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
