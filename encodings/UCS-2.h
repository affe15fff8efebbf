// The UCS-2BE codec: its descriptor. The operations (UCS-2_ops.h) are
// reached through the descriptor; only a pair binds them directly (its record
// ops).
#ifndef ENCODINGS_UCS2_H
#define ENCODINGS_UCS2_H

#include "generic_iconv/generic_iconv.h"

extern const encoding_desc ucs2be_desc;

#endif
