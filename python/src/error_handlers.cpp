#include "python/src/error_handlers.h"

namespace big5plus_py {
namespace {

// A position from a handler: negative counts from the end of the input.
bool resolve_position(Py_ssize_t position, Py_ssize_t size, Py_ssize_t *resolved) {
  if (position < 0) position += size;
  if (position < 0 || position > size) {
    PyErr_Format(PyExc_IndexError, "position %zd from error handler out of bounds", position);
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
  static const char format[] = "Un;decoding error handler must return (str, int) tuple";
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
  PyObject *text = nullptr;
  Py_ssize_t position = 0;
  if (!PyArg_ParseTuple(answer, format, &text, &position)) {
    Py_DECREF(answer);
    return false;
  }
  Py_INCREF(text);
  Py_DECREF(answer);

  PyObject *input = PyUnicodeDecodeError_GetObject(exc_);
  if (input == nullptr) {
    Py_DECREF(text);
    return false;
  }
  // The exception keeps the object alive for the rest of the call.
  *data = reinterpret_cast<const unsigned char *>(PyBytes_AS_STRING(input));
  *size = PyBytes_GET_SIZE(input);
  Py_DECREF(input);
  if (!resolve_position(position, *size, resume)) {
    Py_DECREF(text);
    return false;
  }
  *replacement = text;
  return true;
}

bool encode_errors::handle(PyObject *text, Py_ssize_t start, Py_ssize_t end, const char *reason,
                           PyObject **replacement, Py_ssize_t *resume) {
  static const char format[] = "On;encoding error handler must return (str/bytes, int) tuple";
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
  PyObject *result = nullptr;
  Py_ssize_t position = 0;
  if (!PyArg_ParseTuple(answer, format, &result, &position)) {
    Py_DECREF(answer);
    return false;
  }
  if (!PyUnicode_Check(result) && !PyBytes_Check(result)) {
    PyErr_SetString(PyExc_TypeError, format + 3);
    Py_DECREF(answer);
    return false;
  }
  Py_INCREF(result);
  Py_DECREF(answer);
  if (!resolve_position(position, PyUnicode_GET_LENGTH(text), resume)) {
    Py_DECREF(result);
    return false;
  }
  *replacement = result;
  return true;
}

void encode_errors::raise_last() { PyErr_SetObject(PyExceptionInstance_Class(exc_), exc_); }

}  // namespace big5plus_py
