// Shared by the Unicode codecs: the per-handle byte-order record.
#ifndef ENCODINGS_UCS_COMMON_H
#define ENCODINGS_UCS_COMMON_H

#include <cstdint>

// Byte order of one handle and one role. Cleared by init_unicode_udata and
// filled in by assign_endianness on the first character written.
struct unicode_udata {
  unsigned endianness_assigned : 4;
  unsigned little_endian : 4;
  unsigned bom_written : 4;
};

#endif
