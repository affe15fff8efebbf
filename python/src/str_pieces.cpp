#include "python/src/str_pieces.h"

#include <cstdint>

namespace big5plus_py {
namespace {

inline uint32_t unit_at(const unsigned char *p, size_t i) {
  return (uint32_t{p[2 * i]} << 8) | p[2 * i + 1];
}

}  // namespace

PyObject *str_from_ucs2be(const unsigned char *p, size_t units) {
  // The kind only depends on whether any unit reaches 0x80 or 0x100, which
  // the OR of all units tells.
  uint32_t all = 0;
  for (size_t i = 0; i < units; ++i) all |= unit_at(p, i);
  const Py_UCS4 maxchar = all >= 0x100 ? 0xFFFF : all >= 0x80 ? 0xFF : 0x7F;
  PyObject *s = PyUnicode_New(static_cast<Py_ssize_t>(units), maxchar);
  if (s == nullptr) return nullptr;
  if (PyUnicode_KIND(s) == PyUnicode_1BYTE_KIND) {
    Py_UCS1 *out = PyUnicode_1BYTE_DATA(s);
    for (size_t i = 0; i < units; ++i) out[i] = p[2 * i + 1];
  } else {
    Py_UCS2 *out = PyUnicode_2BYTE_DATA(s);
    for (size_t i = 0; i < units; ++i) out[i] = static_cast<Py_UCS2>(unit_at(p, i));
  }
  return s;
}

bool str_pieces::append(PyObject *piece) {
  if (piece == nullptr) return false;
  if (PyUnicode_GET_LENGTH(piece) == 0) {
    Py_DECREF(piece);
    return true;
  }
  if (first_ == nullptr && list_ == nullptr) {
    first_ = piece;
    return true;
  }
  if (list_ == nullptr) {
    list_ = PyList_New(0);
    if (list_ == nullptr || PyList_Append(list_, first_) != 0) {
      Py_DECREF(piece);
      return false;
    }
    Py_CLEAR(first_);
  }
  const bool ok = PyList_Append(list_, piece) == 0;
  Py_DECREF(piece);
  return ok;
}

bool str_pieces::append_ucs2be(const unsigned char *p, size_t units) {
  if (units == 0) return true;
  return append(str_from_ucs2be(p, units));
}

PyObject *str_pieces::finish() {
  if (list_ != nullptr) {
    PyObject *empty = PyUnicode_New(0, 0);
    if (empty == nullptr) return nullptr;
    PyObject *joined = PyUnicode_Join(empty, list_);
    Py_DECREF(empty);
    return joined;
  }
  if (first_ != nullptr) {
    PyObject *text = first_;
    first_ = nullptr;
    return text;
  }
  return PyUnicode_New(0, 0);
}

}  // namespace big5plus_py
