// big5plus._codec: the conversion functions behind the big5plus package.
//   decode(data, errors=None, final=False) -> (str, bytes consumed)
//   encode(text, errors=None) -> (bytes, characters consumed)
// The package builds Python's codec objects on them.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "python/src/decode.h"
#include "python/src/encode.h"
#include "python/src/encode_table.h"

namespace {

// The module object's state: the encoder's table, filled when the module
// is executed and read-only after.
big5plus_py::encode_table &table_of(PyObject *module) {
  return *static_cast<big5plus_py::encode_table *>(PyModule_GetState(module));
}

int exec_module(PyObject *module) {
  big5plus_py::fill_encode_table(&table_of(module));
  return 0;
}

PyObject *codec_decode(PyObject *, PyObject *args, PyObject *kwargs) {
  static const char *keywords[] = {"data", "errors", "final", nullptr};
  Py_buffer data;
  const char *errors = nullptr;
  int final = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*|zp:decode", const_cast<char **>(keywords),
                                   &data, &errors, &final))
    return nullptr;
  Py_ssize_t consumed = 0;
  PyObject *text = big5plus_py::decode_big5plus(static_cast<const unsigned char *>(data.buf),
                                                data.len, errors, final != 0, &consumed);
  PyBuffer_Release(&data);
  if (text == nullptr) return nullptr;
  return Py_BuildValue("(Nn)", text, consumed);
}

PyObject *codec_encode(PyObject *module, PyObject *args, PyObject *kwargs) {
  static const char *keywords[] = {"text", "errors", nullptr};
  PyObject *text = nullptr;
  const char *errors = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "U|z:encode", const_cast<char **>(keywords), &text,
                                   &errors))
    return nullptr;
  PyObject *bytes = big5plus_py::encode_big5plus(table_of(module), text, errors);
  if (bytes == nullptr) return nullptr;
  return Py_BuildValue("(Nn)", bytes, PyUnicode_GET_LENGTH(text));
}

PyMethodDef methods[] = {
    {"decode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(codec_decode)),
     METH_VARARGS | METH_KEYWORDS,
     "decode(data, errors=None, final=False) -> (str, consumed)\n\n"
     "Decodes BIG5+ bytes. Without final, a lead byte at the end is left\n"
     "unconsumed; with it, it is an incomplete character."},
    {"encode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(codec_encode)),
     METH_VARARGS | METH_KEYWORDS,
     "encode(text, errors=None) -> (bytes, consumed)\n\nEncodes a str as BIG5+."},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef_Slot slots[] = {{Py_mod_exec, reinterpret_cast<void *>(exec_module)}, {0, nullptr}};

PyModuleDef module = {PyModuleDef_HEAD_INIT,
                      "big5plus._codec",
                      "BIG5+ conversion on the project's engine.",
                      sizeof(big5plus_py::encode_table),
                      methods,
                      slots,
                      nullptr,
                      nullptr,
                      nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__codec(void) { return PyModuleDef_Init(&module); }
