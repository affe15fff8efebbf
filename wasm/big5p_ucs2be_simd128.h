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

inline bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                        size_t &out_left) {
#if defined(__wasm_simd128__)
  if (!big5p_ucs2be::output_order_settled(st)) return false;
  return module_run::convert_blocks_and_characters(convert_blocks, big5p_ucs2be::convert_scalar, in,
                                                   in_left, out, out_left);
#else
  return big5p_ucs2be::convert_run(st, in, in_left, out, out_left);
#endif
}

struct kernel {
  static constexpr auto convert_run = big5p_ucs2be_simd128::convert_run;
};

}  // namespace
}  // namespace big5p_ucs2be_simd128

#endif
