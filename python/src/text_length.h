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
  // Characters the input gives, reading a byte below 0x80, 0x80 and 0xFF
  // as one and any other byte with the byte after it as one (a byte at the
  // end alone as one): the reader's parse, so that this is exact for input
  // it accepts, and for the handlers that answer an illegal sequence with
  // one character or none. Up to the first illegal sequence it is what the
  // reader gives, so it bounds what decoding writes before an error.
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
