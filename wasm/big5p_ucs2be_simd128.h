// The BIG5+ to UCS-2BE run kernel of the WebAssembly build: the module's
// run (modules/big5p_ucs2be_run.h) with a simd128 block path for ASCII.
// Sixteen bytes that are all ASCII other than NUL are widened to sixteen
// big-endian units with one shuffle each half; any other block ends the
// block path, and the portable path takes it one character at a time, as
// at every native level. WebAssembly has no run-time CPU choice: a module
// built with simd128 needs it to load at all.
#ifndef WASM_BIG5P_UCS2BE_SIMD128_H
#define WASM_BIG5P_UCS2BE_SIMD128_H

#include <cstddef>

#include "modules/big5p_ucs2be/scalar.h"
#include "modules/big5p_ucs2be_run.h"
#include "modules/block_run.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace big5p_ucs2be_simd128 {
namespace {

#if defined(__wasm_simd128__)
// Converts whole 16-byte blocks of ASCII without NUL while the output has
// room for them; stops before the first other block.
inline void convert_blocks(const unsigned char *&p_cursor, const unsigned char *end,
                           unsigned char *&o_cursor, const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  const v128_t zero = wasm_i8x16_splat(0);
  while (end - p >= 16 && o_end - o >= 32) {
    const v128_t v = wasm_v128_load(p);
    // Signed bytes above zero: 0x01-0x7F.
    if (!wasm_i8x16_all_true(wasm_i8x16_gt(v, zero))) break;
    wasm_v128_store(
        o, wasm_i8x16_shuffle(zero, v, 0, 16, 0, 17, 0, 18, 0, 19, 0, 20, 0, 21, 0, 22, 0, 23));
    wasm_v128_store(o + 16, wasm_i8x16_shuffle(zero, v, 0, 24, 0, 25, 0, 26, 0, 27, 0, 28, 0, 29, 0,
                                               30, 0, 31));
    p += 16;
    o += 32;
  }
  p_cursor = p;
  o_cursor = o;
}
#endif

struct run_parts {
  static module_run::block_fn blocks_of(module_cpu::cpu_level) {
#if defined(__wasm_simd128__)
    return convert_blocks;
#else
    return nullptr;
#endif
  }
  static constexpr size_t block_input = 16;
  static constexpr auto characters = big5p_ucs2be::convert_scalar<>;
  static bool ready(const generic_iconv_state *st) {
    return big5p_ucs2be::output_order_settled(st);
  }
};

// The pair's run kernel (generic_iconv_pair.h).
using kernel = module_run::block_kernel<run_parts>;

}  // namespace
}  // namespace big5p_ucs2be_simd128

#endif
