// The UTF-8 codec: its descriptor. The operations (UTF-8_ops.h) are reached
// through the descriptor; only a module source binds them directly.
#ifndef ENCODINGS_UTF8_H
#define ENCODINGS_UTF8_H

#include "generic_iconv/generic_iconv.h"

extern const encoding_desc utf8_desc;

#endif
