// Runs of ordinary characters converted from UTF-8 to BIG5+ at once, for the
// pair's bound conversion loop (convert_run of its operations; see
// generic_iconv_has_convert_run). Each character gives exactly what reading
// it with utf8_desc, translating it and writing it with big5p_desc would:
// an ASCII byte other than NUL gives itself, a well-formed three-byte
// character whose code point has a BIG5+ code gives its lead and trail byte
// (big5p_codec::unicode_to_big5p). Anything else (NUL, two- and four-byte
// characters, ill-formed input, a code point without a code, a character
// the input ends inside, output without room for the character) ends the
// run before it, for the loop's character-by-character path.
//
// Whole 64-byte blocks go through the block path of the process's CPU level
// (modules/cpu_level.h); a block with anything odd in it, and what is left
// after the last block, go one character at a time, and the blocks resume
// after that.
#ifndef MODULES_UTF8_BIG5P_RUN_H
#define MODULES_UTF8_BIG5P_RUN_H

#include <cstddef>

#include "generic_iconv/generic_iconv.h"
#include "modules/block_run.h"
#include "modules/utf8_big5p/blocks_vbmi2.h"
#include "modules/utf8_big5p/blocks_x86.h"
#include "modules/utf8_big5p/scalar.h"

namespace utf8_big5p {
namespace {

using module_cpu::cpu_level;

// The parts of the pair's run kernel (modules/block_run.h).
struct run_parts {
  // The block path of a level; none for the portable level.
  static module_run::block_fn blocks_of(cpu_level level) {
#if defined(__x86_64__)
    switch (level) {
      case cpu_level::scalar:
        return nullptr;
      case cpu_level::sse2:
      case cpu_level::sse42:
        return convert_blocks_sse2;
      // AVX-512 without VBMI2 uses the AVX2 blocks: the 64-byte vectors make
      // the classification no faster, and the whole conversion slower
      // (benchmark, utf8_encode_*).
      case cpu_level::avx2:
      case cpu_level::avx512:
        return convert_blocks_avx2;
      case cpu_level::avx512vbmi2:
        return convert_blocks_vbmi2;
    }
#endif
    static_cast<void>(level);
    return nullptr;
  }
  static constexpr auto characters = convert_scalar;
};

// The pair's run kernel (generic_iconv_pair.h); its run at the process's
// level and at a given one.
using kernel = module_run::block_kernel<run_parts>;
inline constexpr auto convert_run = kernel::convert_run;
inline constexpr auto convert_run_at = kernel::convert_run_at;

}  // namespace
}  // namespace utf8_big5p

#endif
