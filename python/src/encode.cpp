#include "python/src/encode.h"

#include <cstdint>
#include <cstring>

#include "encodings/BIG5+_ops.h"
#include "modules/ucs2be_big5p/codes.h"
#include "modules/ucs2be_big5p/run.h"
#include "python/src/error_handlers.h"
#include "python/src/output_memory.h"

namespace big5plus_py {
namespace {

constexpr const char *UNWRITABLE_REASON = "character has no BIG5+ code";

// What BIG5+ writes for each code point of the basic plane is the cell of
// the UCS-2BE%BIG5+ module's direct table (modules/ucs2be_big5p/codes.h),
// the one its block kernel reads, made when the module is compiled: the
// first byte in the low half, the second (none for ASCII) in the high half,
// zero for NUL and for every code point BIG5+ cannot write.
using ucs2be_big5p::DIRECT;

// Whether BIG5+ can write the code point.
inline bool writable(uint32_t code_point) {
  return code_point == 0 || (code_point < 0x10000 && DIRECT.cell[code_point] != 0);
}

// Texts from this many characters on are encoded with the interpreter lock
// released.
constexpr Py_ssize_t UNLOCKED_CHARS = 64 * 1024;

// The growing output of one call: room of its own for short texts, else a
// bytes object with room for what is still to come, shrunk to its length
// at the end.
class byte_output {
 public:
  ~byte_output() { Py_XDECREF(bytes_); }
  byte_output() = default;
  byte_output(const byte_output &) = delete;
  byte_output &operator=(const byte_output &) = delete;

  // Makes sure that at least room more bytes fit after the written ones.
  bool reserve(Py_ssize_t room) {
    const Py_ssize_t need = written_ + room;
    if (need <= capacity_) return true;
    const Py_ssize_t grown = need > 2 * capacity_ ? need : 2 * capacity_;
    if (bytes_ == nullptr) {
      bytes_ = PyBytes_FromStringAndSize(nullptr, grown);
      if (bytes_ == nullptr) return false;
      std::memcpy(PyBytes_AS_STRING(bytes_), own_, static_cast<size_t>(written_));
    } else if (_PyBytes_Resize(&bytes_, grown) != 0) {
      return false;
    }
    data_ = reinterpret_cast<unsigned char *>(PyBytes_AS_STRING(bytes_));
    capacity_ = grown;
    pages_.reset(data_, static_cast<size_t>(grown));
    return true;
  }
  // The next bytes bytes will be written: their pages are populated ahead
  // (output_memory.h). Needs no interpreter lock.
  void before_write(Py_ssize_t bytes) {
    if (bytes_ != nullptr) pages_.before_write(cursor(), static_cast<size_t>(bytes));
  }
  unsigned char *cursor() { return data_ + written_; }
  void advance(Py_ssize_t n) { written_ += n; }
  PyObject *finish() {
    if (bytes_ == nullptr)
      return PyBytes_FromStringAndSize(reinterpret_cast<const char *>(own_), written_);
    if (_PyBytes_Resize(&bytes_, written_) != 0) return nullptr;
    PyObject *result = bytes_;
    bytes_ = nullptr;
    return result;
  }

 private:
  unsigned char own_[4096];
  PyObject *bytes_ = nullptr;
  unsigned char *data_ = own_;
  Py_ssize_t capacity_ = sizeof own_;
  Py_ssize_t written_ = 0;
  page_populator pages_;
};

// Encodes characters from *pos while each has a BIG5+ code; stops at the
// first one without (or at the end). Room for two bytes per character must
// be there. ASCII is written as itself and every other code is a lead and a
// trail byte, so where the next character goes follows from the code point
// alone: the loop has no branch on the length (text that mixes ASCII and
// ideographs would mispredict it), and no character waits for the look-up
// of the one before. Both bytes of a slot are stored; an ASCII character's
// second byte is overwritten by the next character or left past the end.
template <typename Char>
unsigned char *encode_span(const Char *chars, Py_ssize_t length, Py_ssize_t *pos,
                           unsigned char *out) {
  Py_ssize_t i = *pos;
  for (; i < length; ++i) {
    const uint32_t code_point = chars[i];
    if constexpr (sizeof(Char) == 4) {
      if (code_point >= 0x10000) break;
    }
    const uint32_t cell = DIRECT.cell[code_point];
    if ((cell == 0) & (code_point != 0)) [[unlikely]]
      break;
    out[0] = static_cast<unsigned char>(cell);
    out[1] = static_cast<unsigned char>(cell >> 8);
    // 1 for ASCII, else 2, as arithmetic: a comparison here is compiled
    // into the very branch the loop avoids.
    out += 1 + ((big5p_codec::MSB - 1 - code_point) >> 31);
  }
  *pos = i;
  return out;
}

// Copies count characters into big-endian 16-bit units, the input the
// UCS-2BE to BIG5+ kernel reads. A plain loop the compiler vectorises.
template <typename Char>
void to_ucs2be(const Char *chars, Py_ssize_t count, unsigned char *units) {
  for (Py_ssize_t i = 0; i < count; ++i) {
    const uint32_t c = chars[i];
    units[2 * i] = static_cast<unsigned char>(c >> 8);
    units[2 * i + 1] = static_cast<unsigned char>(c);
  }
}

// As encode_span, through the UCS-2BE to BIG5+ module's block kernel: each
// piece of the text is copied into UCS-2BE and converted by the kernel
// straight into out. The kernel writes for every unit it converts what the
// table holds for it, and leaves to the loop above what it does not take
// (NUL, a character without a code, a surrogate, U+FFFE and U+FFFF): that
// character goes through encode_span alone, which writes it or stops at it.
template <typename Char>
unsigned char *encode_span_by_kernel(const Char *chars, Py_ssize_t length, Py_ssize_t *pos,
                                     unsigned char *out) {
  alignas(64) unsigned char units[2 * ENCODE_PIECE_CHARS];
  Py_ssize_t i = *pos;
  while (i < length) {
    const Py_ssize_t count = length - i < ENCODE_PIECE_CHARS ? length - i : ENCODE_PIECE_CHARS;
    to_ucs2be(chars + i, count, units);
    const unsigned char *unit = units;
    const unsigned char *const units_end = units + 2 * count;
    while (unit < units_end) {
      char *in = const_cast<char *>(reinterpret_cast<const char *>(unit));
      size_t in_left = static_cast<size_t>(units_end - unit);
      char *o = reinterpret_cast<char *>(out);
      // Room for two bytes per character of the piece is there.
      size_t o_left = in_left;
      ucs2be_big5p::convert_run(nullptr, in, in_left, o, o_left);
      out = reinterpret_cast<unsigned char *>(o);
      unit = reinterpret_cast<const unsigned char *>(in);
      if (unit == units_end) break;
      // The character the kernel left.
      Py_ssize_t at = i + (unit - units) / 2;
      out = encode_span(chars, at + 1, &at, out);
      if (at == i + (unit - units) / 2) {
        *pos = at;
        return out;
      }
      unit += 2;
    }
    i += count;
  }
  *pos = i;
  return out;
}

// Encodes the characters of text from *pos to length as encode_span does.
unsigned char *encode_span_of(PyObject *text, Py_ssize_t length, Py_ssize_t *pos,
                              unsigned char *out) {
  const void *data = PyUnicode_DATA(text);
  switch (PyUnicode_KIND(text)) {
    case PyUnicode_1BYTE_KIND:
      return encode_span_by_kernel(static_cast<const Py_UCS1 *>(data), length, pos, out);
    case PyUnicode_2BYTE_KIND:
      return encode_span_by_kernel(static_cast<const Py_UCS2 *>(data), length, pos, out);
    default:
      return encode_span(static_cast<const Py_UCS4 *>(data), length, pos, out);
  }
}

// Characters encoded at a time by encode_until_unwritable: their output's
// pages are populated before each stretch.
constexpr Py_ssize_t STRETCH_CHARS = 64 * 1024;

// Encodes text from *pos into out, which has room for two bytes per
// character, up to the end or the first character without a BIG5+ code.
void encode_until_unwritable(PyObject *text, Py_ssize_t *pos, byte_output &out) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  while (*pos < length) {
    const Py_ssize_t stop = length - *pos > STRETCH_CHARS ? *pos + STRETCH_CHARS : length;
    out.before_write(2 * (stop - *pos));
    unsigned char *start = out.cursor();
    unsigned char *end = encode_span_of(text, stop, pos, start);
    out.advance(end - start);
    if (*pos < stop) return;
  }
}

// The end of the run of characters without a BIG5+ code that starts at
// start.
Py_ssize_t unwritable_run_end(PyObject *text, Py_ssize_t start) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  Py_ssize_t end = start + 1;
  while (end < length && !writable(PyUnicode_READ_CHAR(text, end))) ++end;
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
  unsigned char *end = encode_span_of(replacement, n, &pos, start);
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
    if (length - pos >= UNLOCKED_CHARS) {
      Py_BEGIN_ALLOW_THREADS encode_until_unwritable(text, &pos, out);
      Py_END_ALLOW_THREADS
    } else {
      encode_until_unwritable(text, &pos, out);
    }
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
