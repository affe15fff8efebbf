// Swapping the two bytes of each 16-bit unit in place: UTF-16 between the
// little-endian order of JavaScript's memory and the big-endian order of the
// engine's UCS-2BE codec.
#ifndef WASM_SWAP_UNITS_H
#define WASM_SWAP_UNITS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

inline void swap_units(unsigned char *p, size_t n) {
  size_t i = 0;
#if defined(__wasm_simd128__)
  for (; i + 8 <= n; i += 8) {
    const v128_t v = wasm_v128_load(p + 2 * i);
    wasm_v128_store(p + 2 * i,
                    wasm_i8x16_shuffle(v, v, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
  }
#endif
  for (; i < n; ++i) {
    const unsigned char first = p[2 * i];
    p[2 * i] = p[2 * i + 1];
    p[2 * i + 1] = first;
  }
}

}  // namespace

#endif
