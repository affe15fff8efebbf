#include "python/src/encode.h"

#include <cstdint>
#include <cstring>

#include "encodings/BIG5+_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "python/src/error_handlers.h"

namespace big5plus_py {
namespace {

constexpr const char *UNWRITABLE_REASON = "character has no BIG5+ code";

// Texts from this many characters on are encoded with the interpreter lock
// released.
constexpr Py_ssize_t UNLOCKED_CHARS = 64 * 1024;

// The BIG5+ inc of a code point, through the codec's translation, or false
// when BIG5+ has none.
inline bool big5p_inc_of(uint32_t code_point, uint32_t *inc) {
  return big5p_codec::ucs4_to_big5p_inc(inc, &code_point, sizeof code_point) > 0;
}

// The growing output of one call: a bytes object with room for what is
// still to come, shrunk to its length at the end.
class byte_output {
 public:
  ~byte_output() { Py_XDECREF(bytes_); }
  byte_output() = default;
  byte_output(const byte_output &) = delete;
  byte_output &operator=(const byte_output &) = delete;

  // Makes sure that at least room more bytes fit after the written ones.
  bool reserve(Py_ssize_t room) {
    const Py_ssize_t need = written_ + room;
    if (bytes_ != nullptr && need <= PyBytes_GET_SIZE(bytes_)) return true;
    if (bytes_ == nullptr) {
      bytes_ = PyBytes_FromStringAndSize(nullptr, need);
      return bytes_ != nullptr;
    }
    const Py_ssize_t doubled = 2 * PyBytes_GET_SIZE(bytes_);
    return _PyBytes_Resize(&bytes_, need > doubled ? need : doubled) == 0;
  }
  unsigned char *cursor() {
    return reinterpret_cast<unsigned char *>(PyBytes_AS_STRING(bytes_)) + written_;
  }
  void advance(Py_ssize_t n) { written_ += n; }
  PyObject *finish() {
    if (_PyBytes_Resize(&bytes_, written_) != 0) return nullptr;
    PyObject *result = bytes_;
    bytes_ = nullptr;
    return result;
  }

 private:
  PyObject *bytes_ = nullptr;
  Py_ssize_t written_ = 0;
};

// Writes one inc as the BIG5+ writer does: below 0x80 one byte, else the
// lead and the trail byte. The caller has made room for two.
inline unsigned char *write_inc(unsigned char *out, uint32_t inc) {
  generic_iconv_state unused{};
  return out + big5p_codec::output_big5p_char(&unused, inc, out, 2);
}

// Encodes characters from *pos while each has a BIG5+ code; stops at the
// first one without (or at the end). Room for two bytes per character must
// be there.
template <typename Char>
unsigned char *encode_span(const Char *chars, Py_ssize_t length, Py_ssize_t *pos,
                           unsigned char *out) {
  Py_ssize_t i = *pos;
  for (; i < length; ++i) {
    const uint32_t code_point = chars[i];
    if (code_point < 0x80) {
      *out++ = static_cast<unsigned char>(code_point);
      continue;
    }
    uint32_t inc = 0;
    if (!big5p_inc_of(code_point, &inc)) break;
    out = write_inc(out, inc);
  }
  *pos = i;
  return out;
}

unsigned char *encode_span_of(PyObject *text, Py_ssize_t *pos, unsigned char *out) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  const void *data = PyUnicode_DATA(text);
  switch (PyUnicode_KIND(text)) {
    case PyUnicode_1BYTE_KIND:
      return encode_span(static_cast<const Py_UCS1 *>(data), length, pos, out);
    case PyUnicode_2BYTE_KIND:
      return encode_span(static_cast<const Py_UCS2 *>(data), length, pos, out);
    default:
      return encode_span(static_cast<const Py_UCS4 *>(data), length, pos, out);
  }
}

// The end of the run of characters without a BIG5+ code that starts at
// start.
Py_ssize_t unwritable_run_end(PyObject *text, Py_ssize_t start) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  Py_ssize_t end = start + 1;
  uint32_t inc = 0;
  while (end < length) {
    const Py_UCS4 c = PyUnicode_READ_CHAR(text, end);
    if (c < 0x80 || big5p_inc_of(c, &inc)) break;
    ++end;
  }
  return end;
}

// Writes a handler's replacement: bytes as they are, a str through the
// codec like the text itself. False when the str holds a character without
// a BIG5+ code.
bool write_replacement(PyObject *replacement, Py_ssize_t still_to_come, byte_output &out) {
  if (PyBytes_Check(replacement)) {
    const Py_ssize_t n = PyBytes_GET_SIZE(replacement);
    if (!out.reserve(n + still_to_come)) return false;
    std::memcpy(out.cursor(), PyBytes_AS_STRING(replacement), static_cast<size_t>(n));
    out.advance(n);
    return true;
  }
  const Py_ssize_t n = PyUnicode_GET_LENGTH(replacement);
  if (!out.reserve(2 * n + still_to_come)) return false;
  Py_ssize_t pos = 0;
  unsigned char *start = out.cursor();
  unsigned char *end = encode_span_of(replacement, &pos, start);
  out.advance(end - start);
  return pos == n;
}

}  // namespace

PyObject *encode_big5plus(PyObject *text, const char *errors) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  // ASCII is written as itself.
  if (PyUnicode_IS_ASCII(text))
    return PyBytes_FromStringAndSize(static_cast<const char *>(PyUnicode_DATA(text)), length);

  byte_output out;
  if (!out.reserve(2 * length)) return nullptr;
  encode_errors handler(errors);
  Py_ssize_t pos = 0;
  while (pos < length) {
    unsigned char *start = out.cursor();
    unsigned char *end;
    if (length - pos >= UNLOCKED_CHARS) {
      Py_BEGIN_ALLOW_THREADS end = encode_span_of(text, &pos, start);
      Py_END_ALLOW_THREADS
    } else {
      end = encode_span_of(text, &pos, start);
    }
    out.advance(end - start);
    if (pos == length) break;

    const Py_ssize_t run_end = unwritable_run_end(text, pos);
    PyObject *replacement = nullptr;
    if (!handler.handle(text, pos, run_end, UNWRITABLE_REASON, &replacement, &pos)) return nullptr;
    const bool written = write_replacement(replacement, 2 * (length - pos), out);
    Py_DECREF(replacement);
    if (!written) {
      if (!PyErr_Occurred()) handler.raise_last();
      return nullptr;
    }
  }
  return out.finish();
}

}  // namespace big5plus_py
