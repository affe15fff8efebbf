// Runs of ordinary characters converted from BIG5+ to UCS-2BE at once, for
// the module's bound conversion loop (convert_run of its operations; see
// generic_iconv_has_convert_run). Each character gives exactly what reading
// it with big5p_desc, translating it and writing it with ucs2be_desc would:
// an ASCII byte other than NUL gives 0x00 and the byte, a lead and a trail
// byte give their row's code point. Anything else (NUL, a byte that is
// neither, a lead byte at the end of the input, output without room for a
// whole character, output whose byte order the first write has not settled
// yet) ends the run before it, for the loop's character-by-character path.
//
// Whole 64-byte blocks go through the block path of the process's CPU level
// (modules/cpu_level.h); a block with anything odd in it, and what is left after the
// last block, go one character at a time, and the blocks resume after that.
// At avx512vbmi2 what is left after the last block, and a run too short for
// a block, go through a block masked to their bytes first.
#ifndef MODULES_BIG5P_UCS2BE_RUN_H
#define MODULES_BIG5P_UCS2BE_RUN_H

#include <cstddef>

#include "encodings/ucs_common.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/big5p_ucs2be/blocks_vbmi2.h"
#include "modules/big5p_ucs2be/blocks_x86.h"
#include "modules/big5p_ucs2be/scalar.h"
#include "modules/block_run.h"

namespace big5p_ucs2be {
namespace {

using module_cpu::cpu_level;

// True when ucs2be_desc's writer has settled the byte order (big-endian)
// with its first write; before that the first character goes through the
// writer, which settles it.
inline bool output_order_settled(const generic_iconv_state *st) {
  const auto *rec = static_cast<const unicode_udata *>(st->to_enc_udata);
  return rec != nullptr && rec->endianness_assigned != 0 && rec->little_endian == 0;
}

// The parts of the pair's run kernel (modules/block_run.h).
struct run_parts {
  // The block path of a level; none for the portable level.
  static module_run::block_fn blocks_of(cpu_level level) {
#if defined(__x86_64__)
    switch (level) {
      // SSE2 alone (no byte shuffle) widens the ASCII between pairs in a
      // loop whose length depends on the text, which the benchmark finds
      // slower than the portable loop (0.9x), so sse2 runs that.
      case cpu_level::scalar:
      case cpu_level::sse2:
        return nullptr;
      case cpu_level::sse42:
        return convert_blocks_sse42;
      case cpu_level::avx2:
        return convert_blocks_avx2;
      case cpu_level::avx512:
        return convert_blocks_avx512;
      case cpu_level::avx512vbmi2:
        return convert_blocks_vbmi2;
    }
#endif
    static_cast<void>(level);
    return nullptr;
  }
  // The partial path of a level (modules/block_run.h), at avx512vbmi2 only.
  static module_run::block_fn partial_of(cpu_level level) {
#if defined(__x86_64__)
    if (level == cpu_level::avx512vbmi2) return convert_partial_vbmi2;
#endif
    static_cast<void>(level);
    return nullptr;
  }
  static constexpr size_t block_input = 64;  // a block of 64 bytes, nothing read past it
  static constexpr auto characters = convert_scalar<>;
  static bool ready(const generic_iconv_state *st) { return output_order_settled(st); }
};

// The pair's run kernel (generic_iconv_pair.h); its run at the process's
// level and at a given one.
using kernel = module_run::block_kernel<run_parts>;
inline constexpr auto convert_run = kernel::convert_run;
inline constexpr auto convert_run_at = kernel::convert_run_at;

}  // namespace
}  // namespace big5p_ucs2be

#endif
