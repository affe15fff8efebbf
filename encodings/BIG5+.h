// The BIG5+ codec: its descriptor. The operations are private to BIG5+.cpp
// and reached through the descriptor.
#ifndef ENCODINGS_BIG5P_H
#define ENCODINGS_BIG5P_H

#include "generic_iconv/generic_iconv.h"

extern const encoding_desc big5p_desc;

#endif
