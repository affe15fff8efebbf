// big5plus._codec: the conversion functions behind the big5plus package.
//   decode(data, errors=None, final=True, /) -> (str, bytes consumed)
//   encode(text, errors=None, /) -> (bytes, characters consumed)
// Called as they stand for a codec's decode and encode, positional like
// Python's own codec functions; the package builds the incremental and
// stream classes on them.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>

#include "python/src/decode.h"
#include "python/src/encode.h"

namespace {

int exec_module(PyObject *module) {
  // For tests that place characters and errors across a piece's end.
  if (PyModule_AddIntConstant(module, "DECODE_PIECE_BYTES", big5plus_py::DECODE_PIECE_BYTES) != 0)
    return -1;
  return PyModule_AddIntConstant(module, "ENCODE_PIECE_CHARS", big5plus_py::ENCODE_PIECE_CHARS);
}

// The errors argument: None (strict) or a str.
bool errors_argument(PyObject *const *args, Py_ssize_t nargs, Py_ssize_t at, const char **errors) {
  *errors = nullptr;
  if (nargs <= at || args[at] == Py_None) return true;
  if (!PyUnicode_Check(args[at])) {
    PyErr_Format(PyExc_TypeError, "errors must be str or None, not %.100s",
                 Py_TYPE(args[at])->tp_name);
    return false;
  }
  Py_ssize_t length = 0;
  *errors = PyUnicode_AsUTF8AndSize(args[at], &length);
  if (*errors == nullptr) return false;
  // The handler is looked up by a C string: a NUL would cut the name short
  // ("replace\0junk" would act as "replace"). Refused as Python's own
  // codecs refuse it.
  if (std::strlen(*errors) != static_cast<size_t>(length)) {
    PyErr_SetString(PyExc_ValueError, "embedded null character");
    return false;
  }
  return true;
}

bool count_arguments(const char *name, Py_ssize_t nargs, Py_ssize_t least, Py_ssize_t most) {
  if (nargs >= least && nargs <= most) return true;
  PyErr_Format(PyExc_TypeError, "%s() takes from %zd to %zd positional arguments (%zd given)", name,
               least, most, nargs);
  return false;
}

PyObject *codec_decode(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
  const char *errors = nullptr;
  if (!count_arguments("decode", nargs, 1, 3) || !errors_argument(args, nargs, 1, &errors))
    return nullptr;
  int final = 1;
  if (nargs > 2 && (final = PyObject_IsTrue(args[2])) < 0) return nullptr;
  Py_buffer data;
  if (PyObject_GetBuffer(args[0], &data, PyBUF_SIMPLE) != 0) return nullptr;
  Py_ssize_t consumed = 0;
  PyObject *text = big5plus_py::decode_big5plus(static_cast<const unsigned char *>(data.buf),
                                                data.len, errors, final != 0, &consumed);
  PyBuffer_Release(&data);
  if (text == nullptr) return nullptr;
  return Py_BuildValue("(Nn)", text, consumed);
}

PyObject *codec_encode(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
  const char *errors = nullptr;
  if (!count_arguments("encode", nargs, 1, 2) || !errors_argument(args, nargs, 1, &errors))
    return nullptr;
  PyObject *text = args[0];
  if (!PyUnicode_Check(text)) {
    PyErr_Format(PyExc_TypeError, "encode() argument 1 must be str, not %.100s",
                 Py_TYPE(text)->tp_name);
    return nullptr;
  }
  PyObject *bytes = big5plus_py::encode_big5plus(text, errors);
  if (bytes == nullptr) return nullptr;
  return Py_BuildValue("(Nn)", bytes, PyUnicode_GET_LENGTH(text));
}

PyMethodDef methods[] = {
    {"decode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(codec_decode)),
     METH_FASTCALL,
     "decode(data, errors=None, final=True, /) -> (str, bytes consumed)\n\n"
     "Decodes BIG5+ bytes. With final false, a lead byte at the end is left\n"
     "unconsumed; otherwise it is an incomplete character."},
    {"encode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(codec_encode)),
     METH_FASTCALL,
     "encode(text, errors=None, /) -> (bytes, characters consumed)\n\nEncodes a str as BIG5+."},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef_Slot slots[] = {{Py_mod_exec, reinterpret_cast<void *>(exec_module)}, {0, nullptr}};

PyModuleDef module = {PyModuleDef_HEAD_INIT,
                      "big5plus._codec",
                      "BIG5+ conversion on the project's engine.",
                      0,
                      methods,
                      slots,
                      nullptr,
                      nullptr,
                      nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__codec(void) { return PyModuleDef_Init(&module); }
