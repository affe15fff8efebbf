// The UCS-2BE codec: its descriptor. The operations are private to UCS-2.cpp
// and reached through the descriptor.
#ifndef ENCODINGS_UCS2_H
#define ENCODINGS_UCS2_H

#include "generic_iconv/generic_iconv.h"

extern const encoding_desc ucs2be_desc;

#endif
