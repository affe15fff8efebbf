// The bytes the BIG5+ codec writes for each code point of the basic plane,
// in one flat table that the encoder reads with a single load per
// character. It is filled once per module object from the codec's
// operations (ucs4_to_big5p_inc, output_big5p_char) and only read after.
#ifndef PYTHON_SRC_ENCODE_TABLE_H
#define PYTHON_SRC_ENCODE_TABLE_H

#include <cstdint>

namespace big5plus_py {

struct encode_table {
  // For code point cp: ASCII {cp, 0}; a code {lead byte, trail byte}; no
  // code {0, 0}. So the first byte is 0 exactly for U+0000 and for code
  // points BIG5+ cannot write.
  unsigned char bytes[0x10000][2];
};

void fill_encode_table(encode_table *table);

// Whether BIG5+ can write the code point.
inline bool writable(const encode_table &table, uint32_t code_point) {
  return code_point == 0 || (code_point < 0x10000 && table.bytes[code_point][0] != 0);
}

}  // namespace big5plus_py

#endif
