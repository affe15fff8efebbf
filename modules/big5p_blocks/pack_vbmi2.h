// The first step of the AVX-512 VBMI2 block paths that read BIG5+ (to
// UCS-2BE and to UTF-8), for the avx512vbmi2 level (see
// modules/cpu_level.h): a block of 64 bytes that starts at a character is
// classified (block_masks.h, classes_x86.h) and, if clean, its characters'
// bytes are packed with byte compresses, so that each kernel goes on with
// lanes of characters and of pairs, with no step per character:
//  - every character's first byte, in character order;
//  - the pairs' lead bytes and their trail bytes, in pair order;
//  - which characters are pairs.
#ifndef MODULES_BIG5P_BLOCKS_PACK_VBMI2_H
#define MODULES_BIG5P_BLOCKS_PACK_VBMI2_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

#include "modules/big5p_blocks/block_masks.h"
#include "modules/big5p_blocks/classes_x86.h"

// The extensions the avx512vbmi2 level's BIG5+ readers use; a kernel that
// calls pack_block is compiled for at least these, so that it is inlined.
#define BIG5P_PACK_VBMI2_TARGET "avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt,bmi,bmi2"

namespace big5p_blocks {
namespace {

// The characters of a clean block, packed.
struct packed_block {
  __m512i firsts;        // byte k: the first byte of character k
  __m512i leads;         // byte j: the lead byte of pair j
  __m512i trails;        // byte j: the trail byte of pair j
  uint64_t pair_places;  // bit k: character k is a pair
  int count;             // characters (at least 32: a block has at most 32 pairs)
  int pairs;             // pairs among them
  int length;            // bytes of the block taken (block_layout::length)
};

// Packs the block v at p, whose masks of bytes >= 0x80 and of NUL (high,
// zeros) the caller has made for its test whether the block is all ASCII.
// Returns false, leaving b as it was, when the block holds anything the
// block paths leave to the character-at-a-time path. present has a bit for
// each byte of the block that is input: the load of trail bytes reads no
// other (the bytes of v past the input are the caller's choice).
__attribute__((target(BIG5P_PACK_VBMI2_TARGET))) inline bool pack_block(const unsigned char *p,
                                                                        __m512i v, uint64_t high,
                                                                        uint64_t zeros,
                                                                        packed_block &b,
                                                                        uint64_t present = ~0ull) {
  const block_layout l = layout_of(classes_avx512(v, high, zeros));
  if (!l.clean) return false;
  b.count = static_cast<int>(__builtin_popcountll(l.starts));
  b.pairs = static_cast<int>(__builtin_popcountll(l.leads));
  b.length = l.length;
  b.firsts = _mm512_maskz_compress_epi8(l.starts, v);
  // Bytes 1 to 63 of the block hold every taken pair's trail byte; the
  // masked load reads nothing past the block or the input.
  const __m512i next = _mm512_maskz_loadu_epi8(present >> 1, p + 1);
  b.leads = _mm512_maskz_compress_epi8(l.leads, v);
  b.trails = _mm512_maskz_compress_epi8(l.leads, next);
  b.pair_places = _pext_u64(l.leads, l.starts);
  return true;
}

}  // namespace
}  // namespace big5p_blocks

#endif
#endif
