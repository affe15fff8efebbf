// Lookups in the direct table (codes.h) with plain loads, a chunk of blocks
// at a time, for the block paths that convert Unicode to BIG5+ (the
// UCS-2BE units of blocks_x86.h, the code points of the UTF-8 pair's
// modules/utf8_big5p/blocks_vbmi2.h).
//
// Gathers cost these paths most of their time when they looked up every
// unit with them: a gather takes about as long as one load a lane after
// another, masked lanes included (measured on AMD Zen 5). So the units of
// up to CHUNK_BLOCKS blocks are looked up first, two at a time with plain
// loads, their cells stored in a buffer, and the blocks then packed from it;
// by then the buffer's stores have mostly left the store queue (loading
// cells stored just before waits for them, a block at a time).
//
// Where odd units come every few dozen units (text with characters BIG5+
// has no code for), a chunk costs more than it saves: each run between odd
// units is a call of its own, and a chunk's fixed costs and its lookups
// past the odd unit's block are lost work. So the first GATHERED_BLOCKS
// blocks of a call go one at a time as the blocks did before (with gathers
// from avx2 up), and the chunks after them start with FIRST_CHUNK_BLOCKS
// blocks, doubling up to CHUNK_BLOCKS (next_chunk_blocks).
#ifndef MODULES_UCS2BE_BIG5P_LOOKUPS_H
#define MODULES_UCS2BE_BIG5P_LOOKUPS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modules/ucs2be_big5p/codes.h"

namespace ucs2be_big5p {
namespace {

inline constexpr size_t CHUNK_BLOCKS = 16;
inline constexpr size_t GATHERED_BLOCKS = 3;
inline constexpr size_t FIRST_CHUNK_BLOCKS = 3;

// The most blocks of the chunk after one of most blocks.
inline constexpr size_t next_chunk_blocks(size_t most) {
  return 2 * most < CHUNK_BLOCKS ? 2 * most : CHUNK_BLOCKS;
}

inline const int *direct_base() { return reinterpret_cast<const int *>(DIRECT.cell); }

// The cells of two units stored at to, first unit first. The empty asm
// statements keep the compiler from assembling the cells in a vector
// register with inserts, slower than the plain loads and stores.
inline void store_two_cells(uint32_t first, uint32_t second, uint16_t *to) {
  __asm__("" : "+r"(first), "+r"(second));
  uint32_t cells = DIRECT.cell[first] | uint32_t{DIRECT.cell[second]} << 16;
  __asm__("" : "+r"(cells));
  std::memcpy(to, &cells, sizeof cells);
}

// The cells of the two big-endian units at from.
inline void look_up_two_units(const unsigned char *from, uint16_t *to) {
  uint32_t two;
  std::memcpy(&two, from, sizeof two);
  two = __builtin_bswap32(two);
  store_two_cells(two >> 16, two & 0xFFFF, to);
}

// The cells of the two units (as 16-bit values) at from.
inline void look_up_two_values(const uint16_t *from, uint16_t *to) {
  uint32_t two;
  std::memcpy(&two, from, sizeof two);
  store_two_cells(two & 0xFFFF, two >> 16, to);
}

// The cells of the count units (as 16-bit values) at from, stored at to;
// from and to have room for count rounded up to 16.
inline void look_up_values(const uint16_t *from, size_t count, uint16_t *to) {
  for (size_t i = 0; i < count; i += 16)
    for (size_t k = i; k < i + 16; k += 2) look_up_two_values(from + k, to + k);
}

}  // namespace
}  // namespace ucs2be_big5p

#endif
