// Every codec's descriptor, made from its record (encodings/codec_desc.h):
// a line per codec registered with big5p_codec (encodings/CMakeLists.txt),
// which checks that its line is here.
#include "encodings/codec_desc.h"

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "encodings/UTF-8_ops.h"

constinit const encoding_desc big5p_desc = make_encoding_desc<big5p_codec::ops>();
constinit const encoding_desc ucs2be_desc = make_encoding_desc<ucs2_codec::ops>();
constinit const encoding_desc utf8_desc = make_encoding_desc<utf8_codec::ops>();
