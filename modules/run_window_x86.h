// The output bytes that a block path's stores may run over past its output,
// saved before a block and written back when the block path ends, so that
// nothing past the output cursor changes (see generic_iconv_has_convert_run).
//
// A block path that stores whole vectors from the start of each stretch it
// copies runs past the end of a block's output by at most RUN_PAST bytes.
// The next block's output starts where that one's ends and is longer than
// RUN_PAST bytes, so it covers what the block before ran over; only the
// last block's overrun is left when the path ends. Before each block the
// path saves a window of bytes at a fixed distance from its output start,
// which takes in every place the block's output can end at and RUN_PAST
// bytes after it, and which no earlier block has written (it lies past
// their overrun). Used by the BIG5+ to UTF-8 and UTF-8 to BIG5+ blocks.
#ifndef MODULES_RUN_WINDOW_X86_H
#define MODULES_RUN_WINDOW_X86_H

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstring>

namespace run_window {
namespace {

inline constexpr ptrdiff_t RUN_PAST = 16;

// Size bytes of output saved at a place (a multiple of 16).
template <ptrdiff_t Size>
struct saved_window {
  static_assert(Size % 16 == 0 && Size >= RUN_PAST);
  alignas(64) unsigned char bytes[Size];
  unsigned char *at = nullptr;  // where they were read; null: nothing to write back

  // Writes back the bytes that the last block's stores ran over past o.
  void restore(unsigned char *o) const {
    if (at != nullptr) std::memcpy(o, bytes + (o - at), RUN_PAST);
  }
  // Writes back all of them.
  void restore_all() const {
    if (at != nullptr) std::memcpy(at, bytes, Size);
  }
};

template <ptrdiff_t Size>
inline void save_sse2(saved_window<Size> &w, unsigned char *at) {
  w.at = at;
  for (ptrdiff_t q = 0; q < Size; q += 16)
    _mm_store_si128(reinterpret_cast<__m128i *>(w.bytes + q),
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + q)));
}

template <ptrdiff_t Size>
__attribute__((target("avx2"))) inline void save_avx2(saved_window<Size> &w, unsigned char *at) {
  w.at = at;
  ptrdiff_t q = 0;
  for (; q + 32 <= Size; q += 32)
    _mm256_store_si256(reinterpret_cast<__m256i *>(w.bytes + q),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + q)));
  if (q < Size)
    _mm_store_si128(reinterpret_cast<__m128i *>(w.bytes + q),
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + q)));
}

template <ptrdiff_t Size>
__attribute__((target("avx512f"))) inline void save_avx512(saved_window<Size> &w,
                                                           unsigned char *at) {
  w.at = at;
  ptrdiff_t q = 0;
  for (; q + 64 <= Size; q += 64) _mm512_store_si512(w.bytes + q, _mm512_loadu_si512(at + q));
  for (; q < Size; q += 16)
    _mm_store_si128(reinterpret_cast<__m128i *>(w.bytes + q),
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + q)));
}

// 16 bytes from p to o.
inline void copy16(const unsigned char *p, unsigned char *o) {
  _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

// The bytes from p up to the byte before stop, copied to o, the stores
// running up to RUN_PAST bytes past them and the loads as far past stop.
// Returns the next output place.
inline unsigned char *copy_run(const unsigned char *p, const unsigned char *stop,
                               unsigned char *o) {
  copy16(p, o);
  for (const unsigned char *q = p + 16; q < stop; q += 16) copy16(q, o + (q - p));
  return o + (stop - p);
}

}  // namespace
}  // namespace run_window

#endif
#endif
