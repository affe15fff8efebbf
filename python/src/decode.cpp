#include "python/src/decode.h"

#include <cerrno>
#include <cstdint>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "modules/big5p_ucs2be_run.h"
#include "python/src/error_handlers.h"
#include "python/src/str_pieces.h"

namespace big5plus_py {
namespace {

constexpr const char *ILLEGAL_REASON = "illegal multibyte sequence";
constexpr const char *INCOMPLETE_REASON = "incomplete multibyte sequence";

// Inputs from this size on are converted with the interpreter lock released.
constexpr size_t UNLOCKED_BYTES = 64 * 1024;

// The pair the codec decodes with: BIG5+ to UCS-2BE, as the module does.
using big5p_to_ucs2be = generic_iconv_pair<big5p_codec::ops, ucs2_codec::ops, big5p_ucs2be::kernel>;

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

// Runs the engine from pos to the end of the input or the first error, into
// the scratch buffer; the interpreter lock is released for long inputs.
generic_iconv_span_result convert_from(generic_iconv_state *st, const unsigned char *data,
                                       Py_ssize_t size, Py_ssize_t pos, scratch_buffer &scratch) {
  const auto left = static_cast<size_t>(size - pos);
  generic_iconv_span_result r;
  if (left >= UNLOCKED_BYTES) {
    Py_BEGIN_ALLOW_THREADS r =
        big5p_to_ucs2be::convert_span(st, data + pos, left, scratch.bytes(), scratch.capacity());
    Py_END_ALLOW_THREADS
  } else {
    r = big5p_to_ucs2be::convert_span(st, data + pos, left, scratch.bytes(), scratch.capacity());
  }
  return r;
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
    const generic_iconv_span_result r = convert_from(st, data, size, pos, scratch);
    pos += static_cast<Py_ssize_t>(r.consumed);
    if (!text.append_ucs2be(scratch.bytes(), r.written / 2)) return nullptr;
    if (r.error == 0) break;

    const Py_ssize_t start = pos;
    Py_ssize_t end;
    const char *reason;
    if (r.error == EINVAL) {
      if (!final) break;
      end = size;
      reason = INCOMPLETE_REASON;
    } else if (r.error == EILSEQ) {
      end = start + static_cast<Py_ssize_t>(r.illegal_length);
      reason = ILLEGAL_REASON;
    } else {
      PyErr_Format(PyExc_SystemError, "BIG5+ conversion failed with error %d", r.error);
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
