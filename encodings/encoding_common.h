// Helpers shared by the codecs.
#ifndef ENCODINGS_ENCODING_COMMON_H
#define ENCODINGS_ENCODING_COMMON_H

#include <cassert>
#include <cstddef>
#include <cstdint>

// Packs len bytes (0 to 4) of mb big-endian into one inc: first byte highest.
inline void mb_to_inc(const unsigned char *mb, size_t len, uint32_t *inc) {
  assert(len <= 4);
  uint32_t value = 0;
  for (size_t i = 0; i < len; ++i) value = (value << 8) | mb[i];
  *inc = value;
}

// Value of one hexadecimal digit character, or -1. The differences are
// compared unsigned, which rejects values below each range.
inline int ascii_hex_digit_value(int c) {
  const unsigned u = static_cast<unsigned>(c);
  if (u - 0x30u <= 9u) return c - 0x30;
  if (u - 0x41u <= 5u) return c - 0x37;
  if (u - 0x61u <= 5u) return c - 0x57;
  return -1;
}

#endif
