// Runs of ordinary characters converted from UCS-2BE to BIG5+ at once, for
// the UCS-2BE%BIG5+ module's bound conversion loop (convert_run of its
// operations; see generic_iconv_has_convert_run). Each character gives
// exactly what reading it with ucs2be_desc, translating it and writing it
// with big5p_desc would: a unit 0001-007F its byte, a unit with a BIG5+ code
// its lead and trail byte. Anything else (NUL, a unit without a code, a
// surrogate, FFFE and FFFF, an odd byte at the end of the input, output
// without room for the character) ends the run before it, for the loop's
// character-by-character path.
//
// At CPU levels with blocks (the process's level, chosen as for the other
// direction; see modules/cpu_level.h), blocks of units with a code go
// through the level's block path (modules/ucs2be_big5p/blocks_x86.h) in the
// shape the block kernels share (modules/block_run.h), and what a block
// leaves goes one unit at a time.
#ifndef MODULES_UCS2BE_BIG5P_RUN_H
#define MODULES_UCS2BE_BIG5P_RUN_H

#include <cstddef>

#include "generic_iconv/generic_iconv.h"
#include "modules/block_run.h"
#include "modules/ucs2be_big5p/blocks_x86.h"
#include "modules/ucs2be_big5p/scalar.h"

namespace ucs2be_big5p {
namespace {

using module_cpu::cpu_level;

// The units that start within limit bytes of p, one at a time (the
// character path of module_run's shape).
inline bool convert_units_within(const unsigned char *&p, const unsigned char *end,
                                 unsigned char *&o, const unsigned char *o_end, size_t limit) {
  return convert_scalar(p, end, o, o_end, (limit + 1) / 2);
}

// The parts of the pair's run kernel (modules/block_run.h).
struct run_parts {
  // The block path of a level; none for the portable level.
  static module_run::block_fn blocks_of(cpu_level level) {
#if defined(__x86_64__)
    switch (level) {
      case cpu_level::scalar:
        return nullptr;
      case cpu_level::sse2:
        return convert_blocks_sse2;
      case cpu_level::sse42:
        return convert_blocks_sse42;
      case cpu_level::avx2:
      case cpu_level::avx512:
        return convert_blocks_avx2;
      case cpu_level::avx512vbmi2:
        return convert_blocks_avx512vbmi2;
    }
#endif
    static_cast<void>(level);
    return nullptr;
  }
  static constexpr size_t block_input = 32;  // sse2 blocks of 16 units (avx2 and up: 32)
  static constexpr auto characters = convert_units_within;
};

// The pair's run kernel (generic_iconv_pair.h); its run at the process's
// level and at a given one.
using kernel = module_run::block_kernel<run_parts>;
inline constexpr auto convert_run = kernel::convert_run;
inline constexpr auto convert_run_at = kernel::convert_run_at;

}  // namespace
}  // namespace ucs2be_big5p

#endif
