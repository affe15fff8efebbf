#include "python/src/str_writer.h"

#include <cstring>

#include "python/src/output_memory.h"

namespace big5plus_py {
namespace {

// Texts whose room is at least this large are shrunk in place at the end.
constexpr size_t SHRINK_IN_PLACE_BYTES = size_t{4} << 20;

// The largest character of the kind that holds c (ASCII counts as a kind:
// a str of it has a layout of its own).
Py_UCS4 kind_max(Py_UCS4 c) {
  if (c < 0x80) return 0x7F;
  if (c < 0x100) return 0xFF;
  if (c < 0x10000) return 0xFFFF;
  return 0x10FFFF;
}

// A 16-bit value stored high byte first, as a number.
inline uint16_t big_endian_value(uint16_t stored) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<uint16_t>((stored >> 8) | (stored << 8));
#else
  return stored;
#endif
}

inline uint16_t unit_at(const unsigned char *p, size_t i) {
  uint16_t stored;
  std::memcpy(&stored, p + 2 * i, sizeof stored);
  return big_endian_value(stored);
}

}  // namespace

Py_UCS4 str_writer::max_unit(const unsigned char *p, size_t units) {
  // Which kind the units need only depends on whether any reaches 0x80 or
  // 0x100, which the OR of all units tells; the OR of the units as stored,
  // put in order afterwards, is the same.
  uint16_t stored_or = 0;
  for (size_t i = 0; i < units; ++i) {
    uint16_t stored;
    std::memcpy(&stored, p + 2 * i, sizeof stored);
    stored_or |= stored;
  }
  return kind_max(big_endian_value(stored_or));
}

bool str_writer::put_ucs2be(const unsigned char *p, size_t units) {
  if (str_ == nullptr || units > static_cast<size_t>(capacity_ - length_)) return false;
  if (kind_ == PyUnicode_1BYTE_KIND) {
    if (max_unit(p, units) > max_char_) return false;
    Py_UCS1 *out = static_cast<Py_UCS1 *>(data_) + length_;
    for (size_t i = 0; i < units; ++i) out[i] = p[2 * i + 1];
  } else if (kind_ == PyUnicode_2BYTE_KIND) {
    Py_UCS2 *out = static_cast<Py_UCS2 *>(data_) + length_;
    for (size_t i = 0; i < units; ++i) out[i] = unit_at(p, i);
  } else {
    Py_UCS4 *out = static_cast<Py_UCS4 *>(data_) + length_;
    for (size_t i = 0; i < units; ++i) out[i] = unit_at(p, i);
  }
  length_ += static_cast<Py_ssize_t>(units);
  return true;
}

bool str_writer::replace_str(Py_ssize_t capacity, Py_UCS4 max_char) {
  // An empty str is a shared object: never one to write into.
  if (capacity < 1) capacity = 1;
  PyObject *wider = PyUnicode_New(capacity, max_char);
  if (wider == nullptr) return false;
  if (length_ > 0 && PyUnicode_CopyCharacters(wider, 0, str_, 0, length_) < 0) {
    Py_DECREF(wider);
    return false;
  }
  Py_XSETREF(str_, wider);
  data_ = PyUnicode_DATA(str_);
  pages_.reset(data_, static_cast<size_t>(capacity) * PyUnicode_KIND(str_));
  kind_ = PyUnicode_KIND(str_);
  max_char_ = max_char;
  capacity_ = capacity;
  return true;
}

bool str_writer::presize(Py_ssize_t characters, Py_UCS4 max_char) {
  if (!replace_str(characters, kind_max(max_char))) return false;
  presized_ = true;
  return true;
}

bool str_writer::reserve(Py_ssize_t more) {
  const Py_ssize_t need = length_ + more;
  if (need <= capacity_) return true;
  // The str is made by the first widen, when the kind of the first
  // characters is known: a text of ideographs is not first made as ASCII.
  if (str_ == nullptr) {
    capacity_ = need;
    return true;
  }
  // Only a handler's replacements take more room than the input gave, and
  // each calls for room for the rest of the input again: a quarter more
  // each time keeps a stream of them from copying the text for each.
  const Py_ssize_t grown = capacity_ + capacity_ / 4;
  const Py_ssize_t capacity = need > grown ? need : grown;
  if (PyUnicode_Resize(&str_, capacity) != 0) return false;
  data_ = PyUnicode_DATA(str_);
  pages_.reset(data_, static_cast<size_t>(capacity) * kind_);
  capacity_ = capacity;
  return true;
}

bool str_writer::widen(Py_UCS4 max_char) {
  if (str_ == nullptr) return replace_str(capacity_, kind_max(max_char));
  if (max_char <= max_char_) return true;
  const Py_ssize_t capacity = capacity_ > length_ ? capacity_ : length_;
  return replace_str(capacity, kind_max(max_char));
}

bool str_writer::append(PyObject *text) {
  const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
  if (n == 0) return true;
  if (!reserve(n) || !widen(PyUnicode_MAX_CHAR_VALUE(text))) return false;
  if (PyUnicode_CopyCharacters(str_, length_, text, 0, n) < 0) return false;
  length_ += n;
  return true;
}

bool str_writer::append_char(Py_UCS4 c) {
  if (!reserve(1) || !widen(c)) return false;
  PyUnicode_WRITE(kind_, data_, length_, c);
  ++length_;
  return true;
}

bool str_writer::holds_two_byte_character() const {
  // By blocks, so that a text of them stops at its first block.
  const Py_UCS2 *text = static_cast<const Py_UCS2 *>(data_);
  constexpr Py_ssize_t BLOCK = 256;
  for (Py_ssize_t at = 0; at < length_; at += BLOCK) {
    const Py_ssize_t end = length_ - at < BLOCK ? length_ : at + BLOCK;
    Py_UCS2 all = 0;
    for (Py_ssize_t i = at; i < end; ++i) all |= text[i];
    if (all >= 0x100) return true;
  }
  return false;
}

PyObject *str_writer::finish() {
  if (length_ == 0) return PyUnicode_New(0, 0);
  if (presized_ && handled_ && kind_ == PyUnicode_2BYTE_KIND && !holds_two_byte_character()) {
    // A presized str whose kind was a guess too wide (an error cut the pair
    // that made it, and the handler's answers are narrower): a str has the
    // narrowest kind that holds its characters.
    PyObject *text = PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, data_, length_);
    if (text == nullptr) return nullptr;
    Py_CLEAR(str_);
    data_ = nullptr;
    length_ = capacity_ = 0;
    return text;
  }
  const size_t room = static_cast<size_t>(capacity_) * static_cast<size_t>(kind_);
  // A presized str is already about the text's size: the allocator sees
  // the same size at the next call, and a shrink in place costs nothing.
  if (!presized_ && length_ < capacity_ && room < SHRINK_IN_PLACE_BYTES) {
    // Shrinking a str the allocator mapped on its own leaves its threshold
    // for mapping below the next call's room, so that every call would map
    // (and fault in) fresh pages. A copy of a text this short costs less;
    // the room is then freed whole, which lets the allocator keep it.
    PyObject *text = PyUnicode_New(length_, max_char_);
    if (text == nullptr) return nullptr;
    std::memcpy(PyUnicode_DATA(text), data_, static_cast<size_t>(length_) * kind_);
    Py_CLEAR(str_);
    data_ = nullptr;
    length_ = capacity_ = 0;
    return text;
  }
  if (PyUnicode_Resize(&str_, length_) != 0) return nullptr;
  PyObject *text = str_;
  str_ = nullptr;
  data_ = nullptr;
  length_ = capacity_ = 0;
  return text;
}

}  // namespace big5plus_py
