// How long the text of a BIG5+ input is, counted ahead of decoding it, so
// that the str can be made at its final length and kind and written once.
// A first call then touches the text's pages once: a room sized for a
// character per byte, copied to the text's length at the end, makes them
// fresh twice.
#ifndef PYTHON_SRC_TEXT_LENGTH_H
#define PYTHON_SRC_TEXT_LENGTH_H

#include <cstddef>

namespace big5plus_py {

struct text_length {
  // Characters the input gives, reading a byte below 0x80 as one and any
  // other byte with the byte after it as one (a byte at the end alone as
  // one). For input the reader accepts this is exact; up to its first
  // illegal sequence it is what the reader gives, so it is a bound of what
  // decoding writes before an error.
  size_t characters;
  // Some pair starts with a lead byte other than 0xA1 and 0xA2: every code
  // of those decodes to U+0100 or above (U+FFFD for the codes without a
  // character), so the text needs two bytes a character. The six codes that
  // decode to Latin-1 all lie in rows 0xA1 and 0xA2.
  bool two_byte_kind;
};

// At the process's CPU level (modules/cpu_level.h).
text_length text_length_of(const unsigned char *data, size_t size);
// At a given level (a module_cpu::cpu_level as a number), which the CPU
// must have.
text_length text_length_at(int level, const unsigned char *data, size_t size);

}  // namespace big5plus_py

#endif
