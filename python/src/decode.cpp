#include "python/src/decode.h"

#include <cerrno>
#include <cstdint>

#include "encodings/BIG5+_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/big5p_to_ucs2be.h"
#include "python/src/error_handlers.h"
#include "python/src/str_pieces.h"

namespace big5plus_py {
namespace {

constexpr const char *ILLEGAL_REASON = "illegal multibyte sequence";
constexpr const char *INCOMPLETE_REASON = "incomplete multibyte sequence";

// Inputs from this size on are converted with the interpreter lock released.
constexpr size_t UNLOCKED_BYTES = 64 * 1024;

// The length of the illegal sequence at p, as the BIG5+ reader reports it.
Py_ssize_t illegal_length(const unsigned char *p, Py_ssize_t left) {
  generic_iconv_state probe{};
  uint32_t inc = 0;
  const int len = big5p_codec::read_big5p_char(&probe, p, static_cast<uint64_t>(left), &inc);
  return probe._errno == EILSEQ && len > 0 ? len : 1;
}

// Output room for converting size bytes: a character takes at least one
// byte in and exactly two out. Short inputs use room of its own; what it
// holds is taken out before each reserve_for, so room is never copied.
class scratch_buffer {
 public:
  ~scratch_buffer() { PyMem_Free(heap_); }
  scratch_buffer() = default;
  scratch_buffer(const scratch_buffer &) = delete;
  scratch_buffer &operator=(const scratch_buffer &) = delete;

  bool reserve_for(Py_ssize_t size) {
    const size_t need = 2 * static_cast<size_t>(size);
    if (need <= capacity_) return true;
    PyMem_Free(heap_);
    heap_ = static_cast<unsigned char *>(PyMem_Malloc(need));
    if (heap_ == nullptr) {
      bytes_ = own_;
      capacity_ = sizeof own_;
      PyErr_NoMemory();
      return false;
    }
    bytes_ = heap_;
    capacity_ = need;
    return true;
  }
  unsigned char *bytes() const { return bytes_; }
  size_t capacity() const { return capacity_; }

 private:
  unsigned char own_[4096];
  unsigned char *heap_ = nullptr;
  unsigned char *bytes_ = own_;
  size_t capacity_ = sizeof own_;
};

// Runs the engine from *pos to the end of the input or the first error and
// returns the error (0 when everything converted); *pos is left at the
// first byte not converted and *written holds the bytes of UCS-2BE output.
int convert_span(generic_iconv_state *st, const unsigned char *data, Py_ssize_t size,
                 Py_ssize_t *pos, scratch_buffer &scratch, size_t *written) {
  char *in = const_cast<char *>(reinterpret_cast<const char *>(data + *pos));
  size_t in_left = static_cast<size_t>(size - *pos);
  char *out = reinterpret_cast<char *>(scratch.bytes());
  size_t out_left = scratch.capacity();
  size_t result;
  if (in_left >= UNLOCKED_BYTES) {
    Py_BEGIN_ALLOW_THREADS result = _generic_iconv(st, &in, &in_left, &out, &out_left);
    Py_END_ALLOW_THREADS
  } else {
    result = _generic_iconv(st, &in, &in_left, &out, &out_left);
  }
  *pos = size - static_cast<Py_ssize_t>(in_left);
  *written = scratch.capacity() - out_left;
  return result == static_cast<size_t>(-1) ? st->_errno : 0;
}

}  // namespace

PyObject *decode_big5plus(const unsigned char *data, Py_ssize_t size, const char *errors,
                          bool final, Py_ssize_t *consumed) {
  scratch_buffer scratch;
  if (!scratch.reserve_for(size)) return nullptr;
  big5p_to_ucs2be::local_handle handle;
  generic_iconv_state *st = big5p_to_ucs2be::open_local(&handle);
  decode_errors handler(errors);
  str_pieces text;

  Py_ssize_t pos = 0;
  while (pos < size) {
    size_t written = 0;
    const int error = convert_span(st, data, size, &pos, scratch, &written);
    if (!text.append_ucs2be(scratch.bytes(), written / 2)) return nullptr;
    if (error == 0) break;

    const Py_ssize_t start = pos;
    Py_ssize_t end;
    const char *reason;
    if (error == EINVAL) {
      if (!final) break;
      end = size;
      reason = INCOMPLETE_REASON;
    } else if (error == EILSEQ) {
      end = start + illegal_length(data + start, size - start);
      reason = ILLEGAL_REASON;
    } else {
      PyErr_Format(PyExc_SystemError, "BIG5+ conversion failed with error %d", error);
      return nullptr;
    }
    PyObject *replacement = nullptr;
    if (!handler.handle(&data, &size, start, end, reason, &replacement, &pos)) return nullptr;
    if (!text.append(replacement) || !scratch.reserve_for(size)) return nullptr;
  }
  *consumed = pos;
  return text.finish();
}

}  // namespace big5plus_py
