// The str a decoding call writes into: one str object, written in place and
// shrunk to its length at the end, so that the text never exists twice. It
// has the narrowest kind that holds what is written so far (a str must), and
// widens when a wider character comes: once per kind at most, by a copy of
// what is written.
//
// reserve, widen, append and finish call into Python and need the
// interpreter lock; before_put and put_ucs2be only touch the str's own
// memory, which no one else can see yet, and run without it.
#ifndef PYTHON_SRC_STR_WRITER_H
#define PYTHON_SRC_STR_WRITER_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>

#include "python/src/output_memory.h"

namespace big5plus_py {

class str_writer {
 public:
  str_writer() = default;
  ~str_writer() { Py_XDECREF(str_); }
  str_writer(const str_writer &) = delete;
  str_writer &operator=(const str_writer &) = delete;

  // Makes room for at least more characters after the written ones. False
  // with an exception set when memory runs out.
  bool reserve(Py_ssize_t more);

  // Makes the str now, with room for characters characters in the kind that
  // holds max_char, for a text whose length and kind are known ahead. The
  // kind may be a guess: a text that ends up narrower is narrowed by
  // finish, and one that ends up shorter is shrunk in place.
  bool presize(Py_ssize_t characters, Py_UCS4 max_char);

  // Appends the units UCS-2BE code units at p (two bytes each, high byte
  // first; UCS-2 has no surrogates, so each is one character) if the str's
  // kind holds them all and it has room for them. False, with nothing
  // written, when one is wider, the room is short or the str is not made
  // yet: reserve units, widen to max_unit(p, units) and put again.
  bool put_ucs2be(const unsigned char *p, size_t units);

  // The next units units will be put: their pages are populated ahead
  // (output_memory.h).
  void before_put(size_t units) {
    if (str_ == nullptr) return;
    pages_.before_write(static_cast<unsigned char *>(data_) + static_cast<size_t>(length_) * kind_,
                        units * static_cast<size_t>(kind_));
  }

  // The largest of units UCS-2BE code units at p, rounded up to the largest
  // of its kind's range (0x7F, 0xFF or 0xFFFF).
  static Py_UCS4 max_unit(const unsigned char *p, size_t units);

  // Makes the str's kind hold characters up to max_char (and makes the str,
  // with the room reserved, if it is not made yet).
  bool widen(Py_UCS4 max_char);

  // An error in the input is handled: what is written from now on (or
  // dropped) is the handler's, not what the input's count foresaw.
  void note_error() { handled_ = true; }

  // Appends a str, making room and widening as needed.
  bool append(PyObject *text);
  // Appends one character, making room and widening as needed.
  bool append_char(Py_UCS4 c);

  // The text (a new reference; the writer is empty after), or null with an
  // exception set.
  PyObject *finish();

 private:
  bool replace_str(Py_ssize_t capacity, Py_UCS4 max_char);
  // Whether a two-byte str's written characters include one from U+0100.
  bool holds_two_byte_character() const;

  PyObject *str_ = nullptr;
  void *data_ = nullptr;
  int kind_ = PyUnicode_1BYTE_KIND;
  Py_UCS4 max_char_ = 0x7F;  // what the str's kind holds: 0x7F (ASCII), 0xFF, 0xFFFF, 0x10FFFF
  Py_ssize_t length_ = 0;
  Py_ssize_t capacity_ = 0;
  // Made at its length and a kind known ahead (presize).
  bool presized_ = false;
  // An error was handled (note_error). A presized two-byte str without one
  // holds the pair that made its kind two bytes; with one, the kind is
  // checked at the end.
  bool handled_ = false;
  page_populator pages_;
};

}  // namespace big5plus_py

#endif
