// Every codec's descriptor, made from its record (encodings/codec_desc.h):
// a line per codec registered with big5p_codec (encodings/CMakeLists.txt),
// which checks that its line is here.
#include "encodings/codec_desc.h"

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "encodings/UTF-8_ops.h"
#include "encodings/UCS-2LE_ops.h"
#include "encodings/UTF-16BE_ops.h"
#include "encodings/UTF-16LE_ops.h"
#include "encodings/UTF-16_ops.h"
#include "encodings/UTF-32BE_ops.h"
#include "encodings/UTF-32LE_ops.h"
#include "encodings/UTF-32_ops.h"

// Builds the constant descriptor objects of the codecs at compile time, each from the ops type of
// its codec alone. constinit rejects an initializer that would need code at startup, so other
// static initializers can already read them.
constinit const encoding_desc big5p_desc = make_encoding_desc<big5p_codec::ops>();
constinit const encoding_desc ucs2be_desc = make_encoding_desc<ucs2_codec::ops>();
constinit const encoding_desc utf8_desc = make_encoding_desc<utf8_codec::ops>();
constinit const encoding_desc ucs2le_desc = make_encoding_desc<ucs2le_codec::ops>();
constinit const encoding_desc utf16be_desc = make_encoding_desc<utf16be_codec::ops>();
constinit const encoding_desc utf16le_desc = make_encoding_desc<utf16le_codec::ops>();
// Unlike the two fixed-order forms above, the order comes from a leading mark, FF FE giving
// little-endian, and big-endian holds without one.
constinit const encoding_desc utf16_desc = make_encoding_desc<utf16_codec::ops>();
constinit const encoding_desc utf32be_desc = make_encoding_desc<utf32be_codec::ops>();
constinit const encoding_desc utf32le_desc = make_encoding_desc<utf32le_codec::ops>();
// Four-byte units keep whole-character lengths independent of the byte order, which UTF-16 with a
// mark cannot offer.
constinit const encoding_desc utf32_desc = make_encoding_desc<utf32_codec::ops>();
