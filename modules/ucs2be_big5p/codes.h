// The direct table of the UCS-2BE%BIG5+ block paths: one 16-bit cell per
// code unit of the basic plane, built at compile time from the generated
// rows (codes_tab.h), laid out for vector gathers.
//
// A cell holds the BIG5+ bytes of the unit in the order they are written
// (the first byte in the low half: memory order on x86-64, the only target
// of the block paths): for a unit 0001-007F the unit itself and a zero byte, for
// a unit with a two-byte code its lead and trail byte, for anything else
// (NUL, no code, U+FFFD, surrogates, FFFE, FFFF) zero. No byte of a code is
// zero, so the cell's non-zero bytes are exactly the bytes to write, and a
// zero cell is a unit the blocks leave to the character path. One cell more
// than the plane lets a 32-bit gather at any unit read its cell and one
// past it.
#ifndef MODULES_UCS2BE_BIG5P_CODES_H
#define MODULES_UCS2BE_BIG5P_CODES_H

#include <cstddef>
#include <cstdint>

#include "modules/ucs2be_big5p/codes_tab.h"

namespace ucs2be_big5p {
namespace {

inline constexpr size_t DIRECT_CELLS = 0x10000 + 1;

struct direct_table {
  alignas(64) uint16_t cell[DIRECT_CELLS];
};

constexpr direct_table make_direct_table() {
  direct_table t{};
  for (uint32_t unit = 1; unit < 0x80; ++unit) t.cell[unit] = static_cast<uint16_t>(unit);
  size_t next = 0;
  for (const code_run &run : code_runs) {
    for (uint32_t k = 0; k < run.count; ++k) {
      const uint32_t code = codes[next++];
      t.cell[run.first + k] = static_cast<uint16_t>((code >> 8) | ((code & 0xFF) << 8));
    }
  }
  return t;
}

inline constexpr direct_table DIRECT = make_direct_table();

}  // namespace
}  // namespace ucs2be_big5p

#endif
