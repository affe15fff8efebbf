// Encoding a str into BIG5+ bytes as the BIG5+ codec's writer does, with
// Python's error handlers for the characters BIG5+ cannot write.
#ifndef PYTHON_SRC_ENCODE_H
#define PYTHON_SRC_ENCODE_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace big5plus_py {

// Characters of a one- or two-byte str the encoder hands to the block kernel
// at a time, copied into big-endian units.
inline constexpr Py_ssize_t ENCODE_PIECE_CHARS = 4096;

// Encodes the str text. Each run of characters without a BIG5+ code (U+FFFD, everything the reverse
// table lacks, everything beyond the basic plane) goes to the handler named by errors (null:
// strict) as a UnicodeEncodeError spanning the run. Returns the bytes (a new reference) or null
// with an exception set.
PyObject *encode_big5plus(PyObject *text, const char *errors);

}  // namespace big5plus_py

#endif
