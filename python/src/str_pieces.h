// The text of a decoding call, built from pieces: runs the engine wrote as
// UCS-2BE, and replacements from error handlers. A call without errors has
// one piece, which becomes the result as it is.
#ifndef PYTHON_SRC_STR_PIECES_H
#define PYTHON_SRC_STR_PIECES_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

namespace big5plus_py {

// A str of the units UCS-2BE code units at p (two bytes each, high byte
// first), in the narrowest kind that holds them, or null with an exception
// set. UCS-2 has no surrogates, so each unit is one character.
PyObject *str_from_ucs2be(const unsigned char *p, size_t units);

class str_pieces {
 public:
  str_pieces() = default;
  ~str_pieces() {
    Py_XDECREF(first_);
    Py_XDECREF(list_);
  }
  str_pieces(const str_pieces &) = delete;
  str_pieces &operator=(const str_pieces &) = delete;

  // Appends a str, taking over the reference. False with an exception set
  // when memory runs out.
  bool append(PyObject *piece);
  bool append_ucs2be(const unsigned char *p, size_t units);

  // The whole text (a new reference), or null with an exception set.
  PyObject *finish();

 private:
  PyObject *first_ = nullptr;
  PyObject *list_ = nullptr;
};

}  // namespace big5plus_py

#endif
