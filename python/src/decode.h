// Decoding BIG5+ bytes into a str through the engine's BIG5+ to UCS-2BE
// loop, with Python's error handlers for illegal and incomplete input.
#ifndef PYTHON_SRC_DECODE_H
#define PYTHON_SRC_DECODE_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace big5plus_py {

// The input is converted in pieces of this many bytes, each through a
// buffer that stays in the cache and then into the str.
inline constexpr Py_ssize_t DECODE_PIECE_BYTES = 16 * 1024;

// Decodes size bytes at data. An illegal sequence (one or two bytes, as the
// BIG5+ reader reports it) goes to the handler named by errors (null:
// strict) as a UnicodeDecodeError spanning it. A lead byte at the end is an
// incomplete character: with final, an error spanning it; without, it is
// left unconsumed. Returns the text (a new reference) and stores the number
// of bytes consumed, or returns null with an exception set.
PyObject *decode_big5plus(const unsigned char *data, Py_ssize_t size, const char *errors,
                          bool final, Py_ssize_t *consumed);

}  // namespace big5plus_py

#endif
