// Blocks of UCS-2BE units converted to BIG5+ at once with the x86-64 vector
// extensions, one function per level (see modules/cpu_level.h), each in the
// shape of module_run's block path (modules/block_run.h): it converts whole
// blocks while a block and the room its output may need are left, and stops
// before a block with a unit the run leaves to the character path (a zero
// cell of the direct table, modules/ucs2be_big5p/codes.h). A block of
// nothing but units 0001-007F is narrowed at once; in any other block every
// unit's cell is looked up in the direct table and the cells' non-zero bytes
// are packed together and stored.
//
//  - sse2: 16 units; the cells are looked up one at a time (SSE2 has no
//    gathers), four joined into a 64-bit word and stored as eight bytes.
//  - sse42, avx2 (and avx512, which gains nothing from wider vectors
//    without a byte compress): 32 units a block, up to 16 blocks at a time
//    (see "Chunks of blocks" below): every unit's cell looked up with plain
//    loads into a buffer, then eight cells at a time packed with a byte
//    shuffle chosen by which of them have two bytes and stored as 16 bytes.
//  - avx512vbmi2: 32 units a block, up to 16 blocks at a time: the units
//    from 0080 up of all of them compressed into one list, looked up with
//    plain loads, expanded back, and each block's cells packed with one byte
//    compress and stored exactly with a masked store.
//
// Where a store writes more than its group's bytes, the next group's store
// writes over the rest; the last group of a block is stored exactly (two
// fixed-size stores that overlap), so that no store reaches past the output
// of the block it converts and nothing past the output cursor changes.
#ifndef MODULES_UCS2BE_BIG5P_BLOCKS_X86_H
#define MODULES_UCS2BE_BIG5P_BLOCKS_X86_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modules/ucs2be_big5p/codes.h"
#include "modules/ucs2be_big5p/lookups.h"

namespace ucs2be_big5p {
namespace {

// The block of the paths from sse42 up.
inline constexpr size_t BLOCK_UNITS = 32;

// The pshufb controls that pack eight cells: for every set m of cells with
// two bytes (bit i for cell i), the low byte of each cell and the high byte
// of those in m, in order; the rest of the 16 bytes is zero.
struct pack_controls {
  alignas(16) uint8_t control[256][16];
};

constexpr pack_controls make_pack_controls() {
  pack_controls t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned at = 0;
    for (unsigned i = 0; i < 8; ++i) {
      t.control[m][at++] = static_cast<uint8_t>(2 * i);
      if ((m >> i) & 1) t.control[m][at++] = static_cast<uint8_t>(2 * i + 1);
    }
    while (at < 16) t.control[m][at++] = 0x80;
  }
  return t;
}

inline constexpr pack_controls PACK = make_pack_controls();

// --- SSE2 -------------------------------------------------------------------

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

// Room for a block: two bytes a unit.
inline constexpr size_t SSE2_BLOCK_ROOM = 2 * SSE2_BLOCK_UNITS;

// Where the four cells of a group go in its 64-bit word, for every set of
// them with two bytes (bit k for cell k): the bit offset of each and the
// group's length in bytes.
struct join_offsets {
  uint8_t shift[16][4];
  uint8_t length[16];
};

constexpr join_offsets make_join_offsets() {
  join_offsets t{};
  for (unsigned m = 0; m < 16; ++m) {
    unsigned at = 0;
    for (unsigned k = 0; k < 4; ++k) {
      t.shift[m][k] = static_cast<uint8_t>(8 * at);
      at += 1 + ((m >> k) & 1);
    }
    t.length[m] = static_cast<uint8_t>(at);
  }
  return t;
}

inline constexpr join_offsets JOIN = make_join_offsets();

// The cells of the four units at p joined in a word, first byte lowest, two
// _bytes the set of them with two bytes. none gets bit 16 or more set when
// a cell is zero.
inline uint64_t join_four(const unsigned char *p, unsigned two_bytes, uint32_t &none) {
  uint64_t word = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t cell = DIRECT.cell[(uint32_t{p[2 * k]} << 8) | p[2 * k + 1]];
    none |= cell - 1;
    word |= uint64_t{cell} << JOIN.shift[two_bytes][k];
  }
  return word;
}

// The first length bytes (4 to 8) of word, first byte lowest, stored at o
// as two 4-byte stores that overlap.
inline void store_word_exactly(unsigned char *o, uint64_t word, size_t length) {
  const auto first = static_cast<uint32_t>(word);
  const auto last = static_cast<uint32_t>(word >> (8 * (length - 4)));
  std::memcpy(o, &first, sizeof first);
  std::memcpy(o + length - 4, &last, sizeof last);
}

// Converts the 16 units at p, not all of them 0001-007F, and moves o past
// their bytes; false, with nothing stored, at a unit with a zero cell.
__attribute__((always_inline)) inline bool convert_mixed_block_sse2(const unsigned char *p,
                                                                    unsigned char *&o) {
  const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0x80FF));
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
  // One bit per unit 0000-007F (one byte, or NUL, whose zero cell stops
  // the block); as little-endian lanes a unit is high | low << 8.
  const __m128i below_80a = _mm_cmpeq_epi16(_mm_and_si128(a, high_bits), zero);
  const __m128i below_80b = _mm_cmpeq_epi16(_mm_and_si128(b, high_bits), zero);
  const unsigned two_bytes =
      ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(below_80a, below_80b))) & 0xFFFF;
  uint32_t none = 0;
  uint64_t words[4];
  size_t lengths[4];
  for (unsigned g = 0; g < 4; ++g) {
    const unsigned group = (two_bytes >> (4 * g)) & 0xF;
    words[g] = join_four(p + 8 * g, group, none);
    lengths[g] = JOIN.length[group];
  }
  if (none > 0xFFFF) return false;
  for (unsigned g = 0; g < 3; ++g) {
    std::memcpy(o, &words[g], sizeof words[g]);
    o += lengths[g];
  }
  store_word_exactly(o, words[3], lengths[3]);
  o += lengths[3];
  return true;
}

inline void convert_blocks_sse2(const unsigned char *&p_cursor, const unsigned char *end,
                                unsigned char *&o_cursor, const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  while (static_cast<size_t>(end - p) >= 2 * SSE2_BLOCK_UNITS &&
         static_cast<size_t>(o_end - o) >= SSE2_BLOCK_ROOM) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    if (_mm_movemask_epi8(_mm_packs_epi16(ascii_units_sse2(a), ascii_units_sse2(b))) == 0xFFFF) {
      const __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(o), bytes);
      p += 2 * SSE2_BLOCK_UNITS;
      o += SSE2_BLOCK_UNITS;
      continue;
    }
    if (!convert_mixed_block_sse2(p, o)) break;
    p += 2 * SSE2_BLOCK_UNITS;
  }
  p_cursor = p;
  o_cursor = o;
}

// --- Chunks of blocks (sse42 and up) ----------------------------------------

// The chunks' lookups and why chunks: modules/ucs2be_big5p/lookups.h.

// The blocks the input and the room leave (a block writes at most two bytes
// a unit).
inline size_t chunk_blocks(const unsigned char *p, const unsigned char *end, const unsigned char *o,
                           const unsigned char *o_end) {
  size_t bytes = static_cast<size_t>(end - p);
  if (static_cast<size_t>(o_end - o) < bytes) bytes = static_cast<size_t>(o_end - o);
  return bytes / (2 * BLOCK_UNITS);
}

// --- AVX2 -------------------------------------------------------------------

// The units of 16 big-endian units, as 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i units_avx2(const unsigned char *p) {
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0,
                                        3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), swap);
}

// Stores the packed bytes of eight cells (one 128-bit lane, two_bytes the
// set of those with two) at o and moves o past them.
__attribute__((target("ssse3,popcnt"), always_inline)) inline void store_eight(__m128i cells,
                                                                               unsigned two_bytes,
                                                                               unsigned char *&o) {
  const __m128i control =
      _mm_load_si128(reinterpret_cast<const __m128i *>(PACK.control[two_bytes]));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_shuffle_epi8(cells, control));
  o += 8 + static_cast<size_t>(__builtin_popcount(two_bytes));
}

// The pshufb controls that move the bytes of a register down by k (0 to 8)
// places, for the second store of store_eight_exactly.
struct down_controls {
  alignas(16) uint8_t control[9][16];
};

constexpr down_controls make_down_controls() {
  down_controls t{};
  for (unsigned k = 0; k <= 8; ++k)
    for (unsigned i = 0; i < 16; ++i)
      t.control[k][i] = static_cast<uint8_t>(i + k < 16 ? i + k : 0x80);
  return t;
}

inline constexpr down_controls DOWN = make_down_controls();

// As store_eight, but it writes only the group's bytes (8 to 16): its first
// eight, and the eight that end the group.
__attribute__((target("ssse3,popcnt"), always_inline)) inline void store_eight_exactly(
    __m128i cells, unsigned two_bytes, unsigned char *&o) {
  const __m128i control =
      _mm_load_si128(reinterpret_cast<const __m128i *>(PACK.control[two_bytes]));
  const __m128i bytes = _mm_shuffle_epi8(cells, control);
  const auto extra = static_cast<size_t>(__builtin_popcount(two_bytes));
  const __m128i down = _mm_load_si128(reinterpret_cast<const __m128i *>(DOWN.control[extra]));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(o), bytes);
  _mm_storel_epi64(reinterpret_cast<__m128i *>(o + extra), _mm_shuffle_epi8(bytes, down));
  o += 8 + extra;
}

// The cells of 16 units, in their order, gathered. Within each 128-bit lane
// the low four units are gathered into one register and the high four into
// the other, so that the saturating pack (which works per lane) puts them
// back in order.
__attribute__((target("avx2"))) inline __m256i cells_avx2(__m256i units) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low_half = _mm256_set1_epi32(0xFFFF);
  const __m256i low = _mm256_i32gather_epi32(direct_base(), _mm256_unpacklo_epi16(units, zero), 2);
  const __m256i high = _mm256_i32gather_epi32(direct_base(), _mm256_unpackhi_epi16(units, zero), 2);
  return _mm256_packus_epi32(_mm256_and_si256(low, low_half), _mm256_and_si256(high, low_half));
}

// Stores the packed bytes of a block's cells (ca those of units 0-15, cb of
// 16-31) and moves o past them; false, with nothing stored, when a cell is
// zero.
__attribute__((target("avx2,popcnt"))) inline bool store_block_avx2(__m256i ca, __m256i cb,
                                                                    unsigned char *&o) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i high_byte = _mm256_set1_epi16(static_cast<short>(0xFF00));
  const __m256i none = _mm256_or_si256(_mm256_cmpeq_epi16(ca, zero), _mm256_cmpeq_epi16(cb, zero));
  if (!_mm256_testz_si256(none, none)) return false;
  // One bit per one-byte cell; bytes in the order the pack leaves them:
  // units 0-7, 16-23, 8-15, 24-31.
  const __m256i one_byte =
      _mm256_packs_epi16(_mm256_cmpeq_epi16(_mm256_and_si256(ca, high_byte), zero),
                         _mm256_cmpeq_epi16(_mm256_and_si256(cb, high_byte), zero));
  const auto two_bytes = ~static_cast<uint32_t>(_mm256_movemask_epi8(one_byte));
  store_eight(_mm256_castsi256_si128(ca), two_bytes & 0xFF, o);
  store_eight(_mm256_extracti128_si256(ca, 1), (two_bytes >> 16) & 0xFF, o);
  store_eight(_mm256_castsi256_si128(cb), (two_bytes >> 8) & 0xFF, o);
  store_eight_exactly(_mm256_extracti128_si256(cb, 1), two_bytes >> 24, o);
  return true;
}

// The chunked loop of the avx2 and sse42 paths (lookups.h), written once for
// both. Steps gives, for the block of BLOCK_UNITS units at p (room checked
// by the caller):
//  - ascii(p, o): stores the block narrowed and returns true if it is all
//    units 0001-007F, else returns false and stores nothing;
//  - first(p, o): converts a block that is not, as the blocks went before
//    chunks, moving p and o past what it converted; false at a zero cell;
//  - pack(cells, o): packs the block from its looked-up cells and moves o
//    past its bytes; false, with nothing stored, when a cell is zero.
// The loop is inlined into each level's function, and so are the steps
// (which carry that level's target), through its flatten attribute.
template <class Steps>
inline void convert_blocks_chunked(const unsigned char *&p_cursor, const unsigned char *end,
                                   unsigned char *&o_cursor, const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  alignas(32) uint16_t cells[CHUNK_BLOCKS * BLOCK_UNITS];
  size_t gathered = 0;
  size_t most = FIRST_CHUNK_BLOCKS;
  for (size_t blocks; (blocks = chunk_blocks(p, end, o, o_end)) != 0;) {
    // A block of nothing but units 0001-007F is narrowed at once.
    for (; blocks > 0 && Steps::ascii(p, o); --blocks) {
      p += 2 * BLOCK_UNITS;
      o += BLOCK_UNITS;
    }
    if (blocks == 0) continue;
    if (gathered < GATHERED_BLOCKS) {
      if (!Steps::first(p, o)) break;
      ++gathered;
      continue;
    }
    if (blocks > most) blocks = most;
    for (size_t i = 0; i < BLOCK_UNITS * blocks; i += 16)
      for (size_t k = i; k < i + 16; k += 2) look_up_two_units(p + 2 * k, cells + k);
    for (size_t b = 0; b < blocks; ++b) {
      if (!Steps::pack(cells + BLOCK_UNITS * b, o)) {
        p_cursor = p;
        o_cursor = o;
        return;
      }
      p += 2 * BLOCK_UNITS;
    }
    most = next_chunk_blocks(most);
  }
  p_cursor = p;
  o_cursor = o;
}

// The avx2 steps: the first blocks gathered, chunks packed with store_block_avx2.
struct avx2_steps {
  __attribute__((target("avx2"))) static bool ascii(const unsigned char *p, unsigned char *o) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i not_ascii = _mm256_set1_epi16(static_cast<short>(0xFF80));
    const __m256i a = units_avx2(p);
    const __m256i b = units_avx2(p + 32);
    const __m256i nul = _mm256_or_si256(_mm256_cmpeq_epi16(a, zero), _mm256_cmpeq_epi16(b, zero));
    const __m256i high = _mm256_and_si256(_mm256_or_si256(a, b), not_ascii);
    if (!_mm256_testz_si256(high, high) || !_mm256_testz_si256(nul, nul)) return false;
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), bytes);
    return true;
  }
  __attribute__((target("avx2,popcnt"))) static bool first(const unsigned char *&p,
                                                           unsigned char *&o) {
    if (!store_block_avx2(cells_avx2(units_avx2(p)), cells_avx2(units_avx2(p + 32)), o))
      return false;
    p += 2 * BLOCK_UNITS;
    return true;
  }
  __attribute__((target("avx2,popcnt"))) static bool pack(const uint16_t *cells,
                                                          unsigned char *&o) {
    return store_block_avx2(_mm256_load_si256(reinterpret_cast<const __m256i *>(cells)),
                            _mm256_load_si256(reinterpret_cast<const __m256i *>(cells + 16)), o);
  }
};

__attribute__((target("avx2,popcnt"), flatten)) inline void convert_blocks_avx2(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  convert_blocks_chunked<avx2_steps>(p_cursor, end, o_cursor, o_end);
}

// --- SSE4.2 (x86-64-v2) -----------------------------------------------------

// As the avx2 path, with 16-byte vectors: the first blocks as the sse2 path
// converts them (SSE2 has no gathers), then a chunk's cells looked up with
// plain loads, each block's four groups of eight cells packed with
// store_eight.
struct sse42_steps {
  __attribute__((target("sse4.2,ssse3,popcnt"))) static bool ascii(const unsigned char *p,
                                                                   unsigned char *o) {
    __m128i v[4];
    for (int k = 0; k < 4; ++k)
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
    const __m128i ascii =
        _mm_and_si128(_mm_packs_epi16(ascii_units_sse2(v[0]), ascii_units_sse2(v[1])),
                      _mm_packs_epi16(ascii_units_sse2(v[2]), ascii_units_sse2(v[3])));
    if (_mm_movemask_epi8(ascii) != 0xFFFF) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                     _mm_packus_epi16(_mm_srli_epi16(v[0], 8), _mm_srli_epi16(v[1], 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16),
                     _mm_packus_epi16(_mm_srli_epi16(v[2], 8), _mm_srli_epi16(v[3], 8)));
    return true;
  }
  // The first blocks as the sse2 path converts them, a half at a time.
  __attribute__((target("sse4.2,ssse3,popcnt"))) static bool first(const unsigned char *&p,
                                                                   unsigned char *&o) {
    if (!convert_mixed_block_sse2(p, o)) return false;
    p += 2 * SSE2_BLOCK_UNITS;
    if (!convert_mixed_block_sse2(p, o)) return false;
    p += 2 * SSE2_BLOCK_UNITS;
    return true;
  }
  __attribute__((target("sse4.2,ssse3,popcnt"))) static bool pack(const uint16_t *cells,
                                                                  unsigned char *&o) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i high_byte = _mm_set1_epi16(static_cast<short>(0xFF00));
    __m128i c[4];
    for (int k = 0; k < 4; ++k)
      c[k] = _mm_load_si128(reinterpret_cast<const __m128i *>(cells + 8 * k));
    const __m128i none =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(c[0], zero), _mm_cmpeq_epi16(c[1], zero)),
                     _mm_or_si128(_mm_cmpeq_epi16(c[2], zero), _mm_cmpeq_epi16(c[3], zero)));
    if (_mm_movemask_epi8(none) != 0) return false;
    // One bit per one-byte cell, in order.
    const auto one_byte_of = [&](int k) {
      return _mm_cmpeq_epi16(_mm_and_si128(c[k], high_byte), zero);
    };
    const auto one_byte =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(one_byte_of(0), one_byte_of(1)))) |
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(one_byte_of(2), one_byte_of(3))))
            << 16;
    const uint32_t two_bytes = ~one_byte;
    store_eight(c[0], two_bytes & 0xFF, o);
    store_eight(c[1], (two_bytes >> 8) & 0xFF, o);
    store_eight(c[2], (two_bytes >> 16) & 0xFF, o);
    store_eight_exactly(c[3], two_bytes >> 24, o);
    return true;
  }
};

__attribute__((target("sse4.2,ssse3,popcnt"), flatten)) inline void convert_blocks_sse42(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  convert_blocks_chunked<sse42_steps>(p_cursor, end, o_cursor, o_end);
}

// --- AVX-512 with VBMI2 -----------------------------------------------------

// GCC 12's AVX-512 intrinsics start some results from an undefined value,
// which its own uninitialised-use warning then reports.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define BIG5P_VBMI2_TARGET "avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt"

// A chunk of the avx512vbmi2 path: the units from 0080 up of its blocks (the
// ones to look up; a unit 0001-007F is its own cell), in order and followed
// by zeros, their cells, and which units of each block they are.
struct vbmi2_chunk {
  alignas(64) uint16_t listed[CHUNK_BLOCKS * BLOCK_UNITS + BLOCK_UNITS];
  alignas(64) uint16_t cells[CHUNK_BLOCKS * BLOCK_UNITS];
  __mmask32 wide[CHUNK_BLOCKS];
};

// The units of the block at p, as 16-bit lanes.
__attribute__((target(BIG5P_VBMI2_TARGET))) inline __m512i units_avx512(const unsigned char *p) {
  const __m512i swap = _mm512_set_epi64(0x0E0F0C0D0A0B0809, 0x0607040502030001, 0x0E0F0C0D0A0B0809,
                                        0x0607040502030001, 0x0E0F0C0D0A0B0809, 0x0607040502030001,
                                        0x0E0F0C0D0A0B0809, 0x0607040502030001);
  return _mm512_shuffle_epi8(_mm512_loadu_si512(p), swap);
}

// Stores the non-zero bytes of a block's cells exactly and moves o past
// them; false, with nothing stored, when a cell is zero.
__attribute__((target(BIG5P_VBMI2_TARGET))) inline bool store_block_vbmi2(__m512i cells,
                                                                          unsigned char *&o) {
  if (_mm512_testn_epi16_mask(cells, cells) != 0) return false;
  const __mmask64 keep = _mm512_test_epi8_mask(cells, cells);
  const auto length = static_cast<unsigned>(__builtin_popcountll(keep));
  _mm512_mask_storeu_epi8(o, ~uint64_t{0} >> (64 - length),
                          _mm512_maskz_compress_epi8(keep, cells));
  o += length;
  return true;
}

// The cells of a block's units, gathered. As in the avx2 path, per 128-bit
// lane the low and high four units go to separate gathers so that the pack
// puts them back in order.
__attribute__((target(BIG5P_VBMI2_TARGET))) inline __m512i cells_avx512(__m512i units) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i low_half = _mm512_set1_epi32(0xFFFF);
  const __m512i low = _mm512_i32gather_epi32(_mm512_unpacklo_epi16(units, zero), direct_base(), 2);
  const __m512i high = _mm512_i32gather_epi32(_mm512_unpackhi_epi16(units, zero), direct_base(), 2);
  return _mm512_packus_epi32(_mm512_and_si512(low, low_half), _mm512_and_si512(high, low_half));
}

// The first blocks gathered, then chunks in three passes: the units to look
// up of all its blocks are compressed into one list (ASCII units, about half
// of the units of Chinese text, take no lookup); the list is looked up two
// units at a time with plain loads; each block's cells are expanded back
// into its units' places, checked for a zero cell, and their non-zero bytes
// compressed and stored exactly.
__attribute__((target(BIG5P_VBMI2_TARGET))) inline void convert_blocks_avx512vbmi2(
    const unsigned char *&p_cursor, const unsigned char *end, unsigned char *&o_cursor,
    const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  const __m512i not_ascii = _mm512_set1_epi16(static_cast<short>(0xFF80));
  vbmi2_chunk chunk;
  size_t gathered = 0;
  size_t most = FIRST_CHUNK_BLOCKS;
  for (size_t blocks; (blocks = chunk_blocks(p, end, o, o_end)) != 0;) {
    // A block of nothing but units 0001-007F is narrowed at once.
    for (; blocks > 0; --blocks) {
      const __m512i units = units_avx512(p);
      if (_mm512_test_epi16_mask(units, not_ascii) != 0 || _mm512_testn_epi16_mask(units, units))
        break;
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), _mm512_cvtepi16_epi8(units));
      p += 2 * BLOCK_UNITS;
      o += BLOCK_UNITS;
    }
    if (blocks == 0) continue;
    if (gathered < GATHERED_BLOCKS) {
      if (!store_block_vbmi2(cells_avx512(units_avx512(p)), o)) break;
      p += 2 * BLOCK_UNITS;
      ++gathered;
      continue;
    }
    if (blocks > most) blocks = most;
    size_t listed = 0;
    for (size_t b = 0; b < blocks; ++b) {
      const __m512i units = units_avx512(p + 2 * BLOCK_UNITS * b);
      const __mmask32 wide = _mm512_test_epi16_mask(units, not_ascii);
      chunk.wide[b] = wide;
      _mm512_storeu_si512(chunk.listed + listed, _mm512_maskz_compress_epi16(wide, units));
      listed += static_cast<size_t>(__builtin_popcount(wide));
    }
    _mm512_storeu_si512(chunk.listed + listed, _mm512_setzero_si512());
    look_up_values(chunk.listed, listed, chunk.cells);
    const uint16_t *next = chunk.cells;
    for (size_t b = 0; b < blocks; ++b) {
      const __mmask32 wide = chunk.wide[b];
      if (!store_block_vbmi2(_mm512_mask_expandloadu_epi16(units_avx512(p), wide, next), o)) {
        p_cursor = p;
        o_cursor = o;
        return;
      }
      next += __builtin_popcount(wide);
      p += 2 * BLOCK_UNITS;
    }
    most = next_chunk_blocks(most);
  }
  p_cursor = p;
  o_cursor = o;
}

#undef BIG5P_VBMI2_TARGET

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace
}  // namespace ucs2be_big5p

#endif

#endif
