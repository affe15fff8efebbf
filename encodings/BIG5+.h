// The BIG5+ codec: its descriptor. The operations (BIG5+_ops.h) are reached
// through the descriptor; only a pair binds them directly (its record ops).
#ifndef ENCODINGS_BIG5P_H
#define ENCODINGS_BIG5P_H

#include "generic_iconv/generic_iconv.h"

extern const encoding_desc big5p_desc;

#endif
