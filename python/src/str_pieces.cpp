#include "python/src/str_pieces.h"

#include <cstdint>
#include <cstring>

namespace big5plus_py {
namespace {

// A 16-bit value stored high byte first, as a number.
inline uint16_t big_endian_value(uint16_t stored) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap16(stored);
#else
  return stored;
#endif
}

// The code unit at index i, high byte first in memory.
inline uint16_t unit_at(const unsigned char *p, size_t i) {
  uint16_t raw;
  std::memcpy(&raw, p + 2 * i, sizeof raw);
  return big_endian_value(raw);
}

}  // namespace

PyObject *str_from_ucs2be(const unsigned char *p, size_t units) {
  // The kind only depends on whether any unit reaches 0x80 or 0x100, which
  // the OR of all units tells; the OR of the units as stored, put in order
  // afterwards, is the same.
  uint16_t stored_or = 0;
  for (size_t i = 0; i < units; ++i) {
    uint16_t raw;
    std::memcpy(&raw, p + 2 * i, sizeof raw);
    stored_or |= raw;
  }
  const uint32_t all = big_endian_value(stored_or);
  const Py_UCS4 maxchar = all >= 0x100 ? 0xFFFF : all >= 0x80 ? 0xFF : 0x7F;
  PyObject *s = PyUnicode_New(static_cast<Py_ssize_t>(units), maxchar);
  if (s == nullptr) return nullptr;
  if (PyUnicode_KIND(s) == PyUnicode_1BYTE_KIND) {
    Py_UCS1 *out = PyUnicode_1BYTE_DATA(s);
    for (size_t i = 0; i < units; ++i) out[i] = p[2 * i + 1];
  } else {
    Py_UCS2 *out = PyUnicode_2BYTE_DATA(s);
    for (size_t i = 0; i < units; ++i) out[i] = unit_at(p, i);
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
