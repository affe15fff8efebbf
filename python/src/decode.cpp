#include "python/src/decode.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "modules/big5p_ucs2be_run.h"
#include "python/src/error_handlers.h"
#include "python/src/str_writer.h"
#include "python/src/text_length.h"

namespace big5plus_py {
namespace {

constexpr const char *ILLEGAL_REASON = "illegal multibyte sequence";
constexpr const char *INCOMPLETE_REASON = "incomplete multibyte sequence";

// Inputs from this size on are converted with the interpreter lock released.
constexpr size_t UNLOCKED_BYTES = 64 * 1024;

// Inputs below this size have their text's length counted first, and the
// str made at that length (text_length.h). From this size on the room of a
// character per byte (twice this in two-byte characters) is shrunk in place
// at the end, and its pages that the text does not reach are never touched:
// the count would only read the input once more.
constexpr Py_ssize_t COUNTED_BELOW_BYTES = 2 * 1024 * 1024;

// The pair the codec decodes with: BIG5+ to UCS-2BE, as the module does.
using big5p_to_ucs2be = generic_iconv_pair<big5p_codec::ops, ucs2_codec::ops, big5p_ucs2be::kernel>;

// Room for the engine's output of one piece: a character takes at least one
// byte in and exactly two out. Short inputs use room of its own.
class piece_buffer {
 public:
  ~piece_buffer() { PyMem_Free(heap_); }
  piece_buffer() = default;
  piece_buffer(const piece_buffer &) = delete;
  piece_buffer &operator=(const piece_buffer &) = delete;

  bool reserve_for(Py_ssize_t size) {
    if (size > DECODE_PIECE_BYTES) size = DECODE_PIECE_BYTES;
    const size_t need = 2 * static_cast<size_t>(size);
    if (need <= capacity_) return true;
    heap_ = static_cast<unsigned char *>(PyMem_Malloc(2 * DECODE_PIECE_BYTES));
    if (heap_ == nullptr) {
      PyErr_NoMemory();
      return false;
    }
    bytes_ = heap_;
    capacity_ = 2 * DECODE_PIECE_BYTES;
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

// Where a run of pieces stopped: at the end of the input, at an error, or
// before a piece whose characters the str's kind does not hold (left in
// the piece buffer: units of them).
struct run_stop {
  Py_ssize_t pos;
  int error;  // 0, EILSEQ, or EINVAL for a lead byte at the end of the input
  size_t illegal_length;
  size_t units;  // units in the piece buffer still to be put
};

// Converts the input from pos in pieces, each through the piece buffer into
// the str, which has room for a character per byte of the input left.
run_stop convert_pieces(generic_iconv_state *st, const unsigned char *data, Py_ssize_t size,
                        Py_ssize_t pos, piece_buffer &piece, str_writer &out) {
  while (pos < size) {
    const Py_ssize_t left = size - pos;
    const Py_ssize_t length = left < DECODE_PIECE_BYTES ? left : DECODE_PIECE_BYTES;
    // A piece gives a character per byte at most.
    out.before_put(static_cast<size_t>(length));
    const generic_iconv_span_result r = big5p_to_ucs2be::convert_span(
        st, data + pos, static_cast<size_t>(length), piece.bytes(), piece.capacity());
    pos += static_cast<Py_ssize_t>(r.consumed);
    const size_t units = r.written / 2;
    // A lead byte that ends a piece but not the input is read again at the
    // start of the next.
    const bool cut_character = r.error == EINVAL && length < left;
    const int error = cut_character ? 0 : r.error;
    if (units > 0 && !out.put_ucs2be(piece.bytes(), units))
      return {pos, error, r.illegal_length, units};
    if (error != 0) return {pos, error, r.illegal_length, 0};
  }
  return {pos, 0, 0, 0};
}

// Python's own handlers whose answer the decoder writes itself, as
// Python's own decoders do for these names: calling one needs the
// exception, and making that copies the whole input into it, which for a
// long input with a rare error costs more than decoding it.
enum class inline_handler { none, replace, ignore, surrogateescape, backslashreplace };

inline_handler inline_handler_of(const char *errors) {
  if (errors == nullptr) return inline_handler::none;
  if (std::strcmp(errors, "replace") == 0) return inline_handler::replace;
  if (std::strcmp(errors, "ignore") == 0) return inline_handler::ignore;
  if (std::strcmp(errors, "surrogateescape") == 0) return inline_handler::surrogateescape;
  if (std::strcmp(errors, "backslashreplace") == 0) return inline_handler::backslashreplace;
  return inline_handler::none;
}

// Writes what the handler would answer for the bytes [start, end) of data
// and stores where it would go on from. False with no exception set when the
// handler would raise (surrogateescape on an ASCII byte; no sequence the
// reader reports starts with one) and must be called; false with an
// exception set when memory runs out.
bool answer_inline(inline_handler handler, const unsigned char *data, Py_ssize_t start,
                   Py_ssize_t end, str_writer &out, Py_ssize_t *resume) {
  switch (handler) {
    case inline_handler::replace:
      *resume = end;
      return out.append_char(0xFFFD);
    case inline_handler::ignore:
      *resume = end;
      return true;
    case inline_handler::surrogateescape: {
      // Bytes from 0x80 on, four at most, as U+DC80-U+DCFF; an ASCII byte
      // is left to be read again.
      Py_ssize_t n = 0;
      while (n < 4 && start + n < end && data[start + n] >= 0x80) {
        if (!out.append_char(0xDC00 + data[start + n])) return false;
        ++n;
      }
      *resume = start + n;
      return n > 0;
    }
    case inline_handler::backslashreplace: {
      static const char digits[] = "0123456789abcdef";
      for (Py_ssize_t i = start; i < end; ++i) {
        const Py_UCS4 escape[] = {'\\', 'x', static_cast<Py_UCS4>(digits[data[i] >> 4]),
                                  static_cast<Py_UCS4>(digits[data[i] & 0xF])};
        for (const Py_UCS4 c : escape)
          if (!out.append_char(c)) return false;
      }
      *resume = end;
      return true;
    }
    case inline_handler::none:
      break;
  }
  return false;
}

}  // namespace

PyObject *decode_big5plus(const unsigned char *data, Py_ssize_t size, const char *errors,
                          bool final, Py_ssize_t *consumed) {
  piece_buffer piece;
  if (!piece.reserve_for(size)) return nullptr;
  big5p_to_ucs2be::local_handle handle;
  generic_iconv_state *st = big5p_to_ucs2be::open_local(&handle);
  decode_errors handler(errors);
  const inline_handler fast_handler = inline_handler_of(errors);
  str_writer text;

  // Counted inputs: the str is made at the count's length. A handler's
  // answer can take more than the count foresaw; a piece that then finds
  // the room short has the rest counted again, until the counts have read
  // as much as the input once more, and then room for a character per byte
  // of the rest, as for long inputs.
  const bool counted = size < COUNTED_BELOW_BYTES;
  Py_ssize_t recount_budget = counted ? size : 0;
  if (counted) {
    text_length length;
    if (static_cast<size_t>(size) >= UNLOCKED_BYTES) {
      Py_BEGIN_ALLOW_THREADS length = text_length_of(data, static_cast<size_t>(size));
      Py_END_ALLOW_THREADS
    } else {
      length = text_length_of(data, static_cast<size_t>(size));
    }
    if (!text.presize(static_cast<Py_ssize_t>(length.characters),
                      length.two_byte_kind ? 0xFFFF : 0x7F))
      return nullptr;
  }

  Py_ssize_t pos = 0;
  while (pos < size) {
    // Room for what the engine can write of the rest: no piece needs more.
    if (!counted && !text.reserve(size - pos)) return nullptr;
    run_stop stop;
    if (static_cast<size_t>(size - pos) >= UNLOCKED_BYTES) {
      Py_BEGIN_ALLOW_THREADS stop = convert_pieces(st, data, size, pos, piece, text);
      Py_END_ALLOW_THREADS
    } else {
      stop = convert_pieces(st, data, size, pos, piece, text);
    }
    pos = stop.pos;
    if (stop.units > 0) {
      Py_ssize_t more = static_cast<Py_ssize_t>(stop.units);
      if (counted && recount_budget >= size - pos) {
        recount_budget -= size - pos;
        more += static_cast<Py_ssize_t>(
            text_length_of(data + pos, static_cast<size_t>(size - pos)).characters);
      } else if (counted) {
        more += size - pos;
      }
      if (!text.reserve(more) || !text.widen(str_writer::max_unit(piece.bytes(), stop.units)))
        return nullptr;
      const bool put = text.put_ucs2be(piece.bytes(), stop.units);
      assert(put);
      (void)put;
    }
    if (stop.error == 0) continue;

    const Py_ssize_t start = pos;
    Py_ssize_t end;
    const char *reason;
    if (stop.error == EINVAL) {
      if (!final) break;
      end = size;
      reason = INCOMPLETE_REASON;
    } else if (stop.error == EILSEQ) {
      end = start + static_cast<Py_ssize_t>(stop.illegal_length);
      reason = ILLEGAL_REASON;
    } else {
      PyErr_Format(PyExc_SystemError, "BIG5+ conversion failed with error %d", stop.error);
      return nullptr;
    }
    text.note_error();
    if (answer_inline(fast_handler, data, start, end, text, &pos)) continue;
    if (PyErr_Occurred()) return nullptr;
    PyObject *replacement = nullptr;
    if (!handler.handle(&data, &size, start, end, reason, &replacement, &pos)) return nullptr;
    const bool appended = text.append(replacement);
    Py_DECREF(replacement);
    if (!appended || !piece.reserve_for(size)) return nullptr;
  }
  *consumed = pos;
  return text.finish();
}

}  // namespace big5plus_py
