// Python's error-handler machinery for the codec: the handler named by a
// call's errors argument, and the UnicodeDecodeError or UnicodeEncodeError it
// is given. Both are made on the first error of a call and reused for the
// later ones, as Python's own codecs do; the handler's answer is checked the
// same way.
#ifndef PYTHON_SRC_ERROR_HANDLERS_H
#define PYTHON_SRC_ERROR_HANDLERS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace big5plus_py {

// The name exceptions carry as their encoding.
inline constexpr const char *CODEC_NAME = "big5plus";

class codec_errors {
 public:
  explicit codec_errors(const char *errors) : errors_(errors) {}
  ~codec_errors() {
    Py_XDECREF(handler_);
    Py_XDECREF(exc_);
  }
  codec_errors(const codec_errors &) = delete;
  codec_errors &operator=(const codec_errors &) = delete;

 protected:
  // Calls the handler with exc_ and returns its answer, or null with an
  // exception set (the handler's own, a strict handler's UnicodeError, or
  // TypeError when the answer is no tuple).
  PyObject *call_handler(const char *bad_answer);

  const char *errors_;
  PyObject *handler_ = nullptr;
  PyObject *exc_ = nullptr;
};

class decode_errors : public codec_errors {
 public:
  using codec_errors::codec_errors;
  ~decode_errors() { Py_XDECREF(input_); }

  // Hands the bytes [start, end) of the input to the handler. On success
  // stores the handler's replacement (a new reference to a str) and the
  // position to go on from, and points *data and *size at the exception's
  // object: a handler may replace the input there. The object is held here
  // until the next handle() or the end of the call, so the bytes stay valid
  // however the handler (or another thread) changes the exception later.
  bool handle(const unsigned char **data, Py_ssize_t *size, Py_ssize_t start, Py_ssize_t end,
              const char *reason, PyObject **replacement, Py_ssize_t *resume);

 private:
  PyObject *input_ = nullptr;
};

class encode_errors : public codec_errors {
 public:
  using codec_errors::codec_errors;

  // Hands the characters [start, end) of text to the handler. On success
  // stores its replacement (a new reference to a str or a bytes object) and
  // the position to go on from.
  bool handle(PyObject *text, Py_ssize_t start, Py_ssize_t end, const char *reason,
              PyObject **replacement, Py_ssize_t *resume);

  // Raises the exception of the last handle() as it stands: the handler's
  // replacement holds a character that cannot be written either.
  void raise_last();
};

}  // namespace big5plus_py

#endif
