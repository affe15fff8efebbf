// The UCS-2BE to BIG5+ run kernel of the WebAssembly build: the module's
// run (modules/ucs2be_big5p/run.h) with a simd128 block path for ASCII.
// Sixteen units that are all 0001-007F are narrowed to their sixteen bytes
// with one shuffle; any other block ends the block path, and the portable
// path takes it one unit at a time, as at every native level. WebAssembly
// has no run-time CPU choice: a module built with simd128 needs it to load.
#ifndef WASM_UCS2BE_BIG5P_SIMD128_H
#define WASM_UCS2BE_BIG5P_SIMD128_H

#include <cstddef>

#include "modules/block_run.h"
#include "modules/ucs2be_big5p/run.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace ucs2be_big5p_simd128 {
namespace {

#if defined(__wasm_simd128__)
// Converts whole blocks of sixteen ASCII units other than NUL while the
// output has room for them; stops before the first other block.
inline void convert_blocks(const unsigned char *&p_cursor, const unsigned char *end,
                           unsigned char *&o_cursor, const unsigned char *o_end) {
  const unsigned char *p = p_cursor;
  unsigned char *o = o_cursor;
  const v128_t zero = wasm_i8x16_splat(0);
  while (end - p >= 32 && o_end - o >= 16) {
    const v128_t a = wasm_v128_load(p);
    const v128_t b = wasm_v128_load(p + 16);
    const v128_t high =
        wasm_i8x16_shuffle(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const v128_t low =
        wasm_i8x16_shuffle(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    // High bytes zero, low bytes 0x01-0x7F (signed above zero).
    const v128_t ascii = wasm_v128_and(wasm_i8x16_eq(high, zero), wasm_i8x16_gt(low, zero));
    if (!wasm_i8x16_all_true(ascii)) break;
    wasm_v128_store(o, low);
    p += 32;
    o += 16;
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
  static constexpr size_t block_input = 32;
  static constexpr auto characters = ucs2be_big5p::convert_units_within;
};

// The pair's run kernel (generic_iconv_pair.h).
using kernel = module_run::block_kernel<run_parts>;

}  // namespace
}  // namespace ucs2be_big5p_simd128

#endif
