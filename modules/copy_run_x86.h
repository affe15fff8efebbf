// Copies for the BIG5+ to UTF-8 and UTF-8 to BIG5+ blocks. Their stores
// run past the output of the stretch they copy into the place of what
// comes after it, which the block path writes next; where nothing of the
// block path follows, the block is converted into a buffer of its own and
// copied from there exactly, so that no store reaches past the output and
// nothing past the output cursor changes (see
// generic_iconv_has_convert_run).
#ifndef MODULES_COPY_RUN_X86_H
#define MODULES_COPY_RUN_X86_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstring>

namespace copy_run_x86 {
namespace {

// How far the stores of copy_run run past their stretch (and its loads past
// the stretch's end).
inline constexpr ptrdiff_t RUN_PAST = 16;

// 16 bytes from p to o.
inline void copy16(const unsigned char *p, unsigned char *o) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

// The bytes from p up to the byte before stop, copied to o 16 at a time,
// the stores running up to RUN_PAST bytes past them and the loads as far
// past stop. Returns the next output place.
inline unsigned char *copy_run(const unsigned char *p, const unsigned char *stop,
                               unsigned char *o) {
  copy16(p, o);
  for (const unsigned char *q = p + 16; q < stop; q += 16) copy16(q, o + (q - p));
  return o + (stop - p);
}

// Exactly n bytes from p to o: 16 at a time, and the last (up to 15) in at
// most two fixed-size copies that overlap what is already written.
inline void copy_exactly(const unsigned char *p, ptrdiff_t n, unsigned char *o) {
  if (n >= 16) {
    ptrdiff_t k = 0;
    for (; k + 16 <= n; k += 16) copy16(p + k, o + k);
    if (k < n) copy16(p + n - 16, o + n - 16);
  } else if (n >= 8) {
    std::memcpy(o, p, 8);
    std::memcpy(o + n - 8, p + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(o, p, 4);
    std::memcpy(o + n - 4, p + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(o, p, 2);
    std::memcpy(o + n - 2, p + n - 2, 2);
  } else if (n == 1) {
    *o = *p;
  }
}

}  // namespace
}  // namespace copy_run_x86

#endif
#endif
