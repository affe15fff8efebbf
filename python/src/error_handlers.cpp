#include "python/src/error_handlers.h"

namespace big5plus_py {
namespace {

// The position of a handler's answer, which must be an integer: stored
// clamped to Py_ssize_t's range (a clamped value lies outside any input).
bool answer_position(PyObject *given, const char *bad_answer, Py_ssize_t *position) {
  if (!PyIndex_Check(given)) {
    PyErr_SetString(PyExc_TypeError, bad_answer);
    return false;
  }
  *position = PyNumber_AsSsize_t(given, nullptr);
  return !(*position == -1 && PyErr_Occurred());
}

// A position within an input of size items, negative counting from the end.
// One outside the input, however large, is an IndexError, as in Python's
// CJK codecs.
bool resolve_position(Py_ssize_t position, PyObject *given, Py_ssize_t size, Py_ssize_t *resolved) {
  if (position < 0) position += size;
  if (position < 0 || position > size) {
    PyErr_Format(PyExc_IndexError, "position %S from error handler out of bounds", given);
    return false;
  }
  *resolved = position;
  return true;
}

}  // namespace

PyObject *codec_errors::call_handler(const char *bad_answer) {
  if (handler_ == nullptr) {
    handler_ = PyCodec_LookupError(errors_);
    if (handler_ == nullptr) return nullptr;
  }
  PyObject *answer = PyObject_CallOneArg(handler_, exc_);
  if (answer != nullptr && !PyTuple_Check(answer)) {
    PyErr_SetString(PyExc_TypeError, bad_answer);
    Py_CLEAR(answer);
  }
  return answer;
}

bool decode_errors::handle(const unsigned char **data, Py_ssize_t *size, Py_ssize_t start,
                           Py_ssize_t end, const char *reason, PyObject **replacement,
                           Py_ssize_t *resume) {
  static const char format[] = "UO;decoding error handler must return (str, int) tuple";
  if (exc_ == nullptr) {
    exc_ = PyUnicodeDecodeError_Create(CODEC_NAME, reinterpret_cast<const char *>(*data), *size,
                                       start, end, reason);
    if (exc_ == nullptr) return false;
  } else if (PyUnicodeDecodeError_SetStart(exc_, start) != 0 ||
             PyUnicodeDecodeError_SetEnd(exc_, end) != 0 ||
             PyUnicodeDecodeError_SetReason(exc_, reason) != 0) {
    return false;
  }

  PyObject *answer = call_handler(format + 3);
  if (answer == nullptr) return false;
  // The answer holds the replacement and the position until the end.
  PyObject *text = nullptr;
  PyObject *given = nullptr;
  Py_ssize_t position = 0;
  if (!PyArg_ParseTuple(answer, format, &text, &given) ||
      !answer_position(given, format + 3, &position)) {
    Py_DECREF(answer);
    return false;
  }

  // The input is taken after the position's conversion, which may run
  // Python code: a handler may replace the input there.
  PyObject *input = PyUnicodeDecodeError_GetObject(exc_);
  if (input == nullptr) {
    Py_DECREF(answer);
    return false;
  }
  // The exception's object may be replaced or dropped once the handler has
  // returned (the handler may keep the exception, and other threads run
  // while the rest is converted): the call reads it through its own
  // reference.
  Py_XSETREF(input_, input);
  *data = reinterpret_cast<const unsigned char *>(PyBytes_AS_STRING(input));
  *size = PyBytes_GET_SIZE(input);
  const bool resolved = resolve_position(position, given, *size, resume);
  if (resolved) {
    Py_INCREF(text);
    *replacement = text;
  }
  Py_DECREF(answer);
  return resolved;
}

bool encode_errors::handle(PyObject *text, Py_ssize_t start, Py_ssize_t end, const char *reason,
                           PyObject **replacement, Py_ssize_t *resume) {
  static const char format[] = "OO;encoding error handler must return (str/bytes, int) tuple";
  if (exc_ == nullptr) {
    exc_ = PyObject_CallFunction(PyExc_UnicodeEncodeError, "sOnns", CODEC_NAME, text, start, end,
                                 reason);
    if (exc_ == nullptr) return false;
  } else if (PyUnicodeEncodeError_SetStart(exc_, start) != 0 ||
             PyUnicodeEncodeError_SetEnd(exc_, end) != 0 ||
             PyUnicodeEncodeError_SetReason(exc_, reason) != 0) {
    return false;
  }

  PyObject *answer = call_handler(format + 3);
  if (answer == nullptr) return false;
  // The answer holds the replacement and the position until the end.
  PyObject *result = nullptr;
  PyObject *given = nullptr;
  Py_ssize_t position = 0;
  if (!PyArg_ParseTuple(answer, format, &result, &given)) {
    Py_DECREF(answer);
    return false;
  }
  if (!PyUnicode_Check(result) && !PyBytes_Check(result)) {
    PyErr_SetString(PyExc_TypeError, format + 3);
    Py_DECREF(answer);
    return false;
  }
  const bool resolved = answer_position(given, format + 3, &position) &&
                        resolve_position(position, given, PyUnicode_GET_LENGTH(text), resume);
  if (resolved) {
    Py_INCREF(result);
    *replacement = result;
  }
  Py_DECREF(answer);
  return resolved;
}

void encode_errors::raise_last() { PyErr_SetObject(PyExceptionInstance_Class(exc_), exc_); }

}  // namespace big5plus_py
