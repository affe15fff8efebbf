// What the UTF-16, UTF-32 and UCS-2LE codecs share: code units in either
// byte order, reading and writing one character of each form in a given
// order, and the byte-order record of the forms that take their order from
// a byte-order mark (UTF-16, UTF-32). Every form's inc is the code point, so
// the ASCII characters of the hexadecimal strings are their own incs.
#ifndef ENCODINGS_UNICODE_FORMS_H
#define ENCODINGS_UNICODE_FORMS_H

#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "encodings/ucs_common.h"
#include "generic_iconv/generic_iconv.h"

namespace unicode_forms {
namespace {

enum class byte_order { big, little };

inline uint32_t load16(const unsigned char *p, byte_order order) {
  return order == byte_order::big ? (uint32_t{p[0]} << 8) | p[1] : (uint32_t{p[1]} << 8) | p[0];
}

inline uint32_t load32(const unsigned char *p, byte_order order) {
  return order == byte_order::big
             ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
             : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

inline void store16(unsigned char *o, uint32_t unit, byte_order order) {
  const auto high = static_cast<unsigned char>(unit >> 8);
  const auto low = static_cast<unsigned char>(unit);
  o[0] = order == byte_order::big ? high : low;
  o[1] = order == byte_order::big ? low : high;
}

inline void store32(unsigned char *o, uint32_t unit, byte_order order) {
  for (int i = 0; i < 4; ++i) {
    const int shift = order == byte_order::big ? 24 - 8 * i : 8 * i;
    o[i] = static_cast<unsigned char>(unit >> shift);
  }
}

inline bool is_surrogate(uint32_t cp) { return cp - 0xD800 < 0x800; }
inline bool is_high_surrogate(uint32_t cp) { return cp - 0xD800 < 0x400; }
inline bool is_low_surrogate(uint32_t cp) { return cp - 0xDC00 < 0x400; }

// Every Unicode scalar value: U+0000-U+10FFFF without the surrogates.
inline bool is_scalar_value(uint32_t cp) { return cp <= 0x10FFFF && !is_surrogate(cp); }

// UCS-2: the BMP without surrogates and without U+FFFE/U+FFFF (as UCS-2BE).
inline bool is_ucs2_char(uint32_t cp) { return cp < 0xFFFE && !is_surrogate(cp); }

// The result of reading one character: its length, or an error (st's _errno)
// with the length of the illegal sequence (EILSEQ) or 0 (EINVAL).
inline int read_failed(generic_iconv_state *st, int error, int length) {
  st->_errno = error;
  return length;
}

// UCS-2 in the given order: a unit UCS-2 does not carry is an illegal
// sequence of its two bytes.
inline int read_ucs2(generic_iconv_state *st, const unsigned char *in, uint64_t left, uint32_t *inc,
                     byte_order order) {
  if (left < 2) return read_failed(st, EINVAL, 0);
  const uint32_t unit = load16(in, order);
  if (!is_ucs2_char(unit)) return read_failed(st, EILSEQ, 2);
  *inc = unit;
  return 2;
}

// UTF-16 in the given order: a high surrogate and a low one after it give
// one code point; a low surrogate alone, or a high one before anything but
// a low one, is an illegal sequence of its own two bytes. Input ending
// inside a unit, or after a high surrogate, is incomplete.
inline int read_utf16(generic_iconv_state *st, const unsigned char *in, uint64_t left,
                      uint32_t *inc, byte_order order) {
  if (left < 2) return read_failed(st, EINVAL, 0);
  const uint32_t unit = load16(in, order);
  if (!is_surrogate(unit)) {
    *inc = unit;
    return 2;
  }
  if (is_low_surrogate(unit)) return read_failed(st, EILSEQ, 2);
  if (left < 4) return read_failed(st, EINVAL, 0);
  const uint32_t low = load16(in + 2, order);
  if (!is_low_surrogate(low)) return read_failed(st, EILSEQ, 2);
  *inc = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  return 4;
}

// UTF-32 in the given order: a unit above U+10FFFF or a surrogate is an
// illegal sequence of its four bytes.
inline int read_utf32(generic_iconv_state *st, const unsigned char *in, uint64_t left,
                      uint32_t *inc, byte_order order) {
  if (left < 4) return read_failed(st, EINVAL, 0);
  const uint32_t unit = load32(in, order);
  if (!is_scalar_value(unit)) return read_failed(st, EILSEQ, 4);
  *inc = unit;
  return 4;
}

// Writing: every form writes the character whole or not at all (E2BIG).
inline int write_failed(generic_iconv_state *st) {
  st->_errno = E2BIG;
  return 0;
}

inline int write_ucs2(generic_iconv_state *st, uint32_t inc, unsigned char *out, uint64_t room,
                      byte_order order) {
  assert(is_ucs2_char(inc));
  if (room < 2) return write_failed(st);
  store16(out, inc, order);
  return 2;
}

// Code points beyond the BMP as a high and a low surrogate.
inline int write_utf16(generic_iconv_state *st, uint32_t inc, unsigned char *out, uint64_t room,
                       byte_order order) {
  assert(is_scalar_value(inc));
  if (inc < 0x10000) {
    if (room < 2) return write_failed(st);
    store16(out, inc, order);
    return 2;
  }
  if (room < 4) return write_failed(st);
  const uint32_t v = inc - 0x10000;
  store16(out, 0xD800 + (v >> 10), order);
  store16(out + 2, 0xDC00 + (v & 0x3FF), order);
  return 4;
}

inline int write_utf32(generic_iconv_state *st, uint32_t inc, unsigned char *out, uint64_t room,
                       byte_order order) {
  assert(is_scalar_value(inc));
  if (room < 4) return write_failed(st);
  store32(out, inc, order);
  return 4;
}

// The to-incs of a code point: itself, where the form carries it.
template <bool (*Carries)(uint32_t)>
inline int ucs4_to_code_point(uint32_t *inc, const uint32_t *ucs4, uint64_t ucs4_len) {
  assert(ucs4_len == sizeof(unsigned));
  (void)ucs4_len;  // read only by the assertion
  if (!Carries(*ucs4)) return 0;
  *inc = *ucs4;
  return static_cast<int>(sizeof(uint32_t));
}

// GENERIC_ICONV_NOT_A_CHARACTER (a byte-order mark read) has no UCS-4 text.
inline int code_point_to_ucs4(uint32_t *ucs4, uint64_t *ucs4_len, uint32_t inc) {
  if (inc > 0x10FFFF) return 0;
  *ucs4 = inc;
  *ucs4_len = sizeof(uint32_t);
  return static_cast<int>(sizeof(uint32_t));
}

// The forms with a byte-order mark (UTF-16, UTF-32) keep a mark_udata per
// role. From-role: endianness_assigned is 0 until the handle's input has
// been read from; a mark at its start gives the order, and is read as bytes
// that stand for nothing (GENERIC_ICONV_NOT_A_CHARACTER), so it is not
// passed on; without one the order is big-endian, and a later U+FEFF is an
// ordinary character. To-role: the first character the handle writes has a
// big-endian mark before it (bom_written 0 until then). Both once per
// handle: a reset keeps them (init_mark_udata).
//
// Restoration looks at the first character before the loop converts it,
// so the mark can be read twice: the record keeps where it was (mark_at),
// and a mark in the settled order read again at that address, before any
// read elsewhere, is the same mark.
// The byte-order record first, so that a mark_udata is read as one.
struct mark_udata {
  unicode_udata order;
  const unsigned char *mark_at;
  unsigned saved_bom_written;  // save_mark_udata's copy of order.bom_written
};

// The writer's record around a character the loop may roll back: a mark
// written with a character that is not kept is due again.
inline int save_mark_udata(void *udata) {
  auto *rec = static_cast<mark_udata *>(udata);
  rec->saved_bom_written = rec->order.bom_written;
  return 1;
}
inline int restore_mark_udata(void *udata) {
  auto *rec = static_cast<mark_udata *>(udata);
  rec->order.bom_written = rec->saved_bom_written & 0xF;
  return 1;
}

// The order and the mark are the handle's: a new record starts cleared, and
// a reset (which calls this with the record there) keeps it, so that a
// reset between calls changes neither how the rest of the input is read
// nor the output. A handle living in its owner's storage starts with a
// zero-filled record (generic_iconv_pair::open_local).
inline int init_mark_udata(void **udata) {
  if (*udata != nullptr) return 1;
  auto *rec = static_cast<mark_udata *>(std::malloc(sizeof(mark_udata)));
  if (rec == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  rec->order.endianness_assigned = 0;
  rec->order.little_endian = 0;
  rec->order.bom_written = 0;
  rec->mark_at = nullptr;
  rec->saved_bom_written = 0;
  *udata = rec;
  return 1;
}

// The order a handle's reader has settled on; big-endian before the first
// read and on a record-less scratch state.
inline byte_order settled_order(const unicode_udata *rec) {
  return rec != nullptr && rec->little_endian != 0 ? byte_order::little : byte_order::big;
}

template <unsigned MarkBytes>
inline uint32_t load_unit(const unsigned char *p, byte_order order) {
  return MarkBytes == 2 ? load16(p, order) : load32(p, order);
}

// A reader of a form with a mark, from the reader of one character in a
// given order (Read) and the mark's size (2 or 4 bytes).
template <int (*Read)(generic_iconv_state *, const unsigned char *, uint64_t, uint32_t *,
                      byte_order),
          unsigned MarkBytes>
inline int read_with_mark(generic_iconv_state *st, const unsigned char *in, uint64_t left,
                          uint32_t *inc) {
  auto *rec = static_cast<mark_udata *>(st->from_enc_udata);
  if (rec == nullptr) return Read(st, in, left, inc, byte_order::big);
  if (rec->order.endianness_assigned != 0) {
    const byte_order order = settled_order(&rec->order);
    if (rec->mark_at != nullptr) {
      if (in == rec->mark_at && left >= MarkBytes && load_unit<MarkBytes>(in, order) == 0xFEFF) {
        *inc = GENERIC_ICONV_NOT_A_CHARACTER;
        return static_cast<int>(MarkBytes);
      }
      rec->mark_at = nullptr;  // past the mark
    }
    return Read(st, in, left, inc, order);
  }
  // The start of the input: a mark there says the order.
  if (left < MarkBytes) return read_failed(st, EINVAL, 0);
  byte_order order = byte_order::big;
  bool mark = true;
  if (load_unit<MarkBytes>(in, byte_order::little) == 0xFEFF) {
    order = byte_order::little;
  } else if (load_unit<MarkBytes>(in, byte_order::big) != 0xFEFF) {
    mark = false;
  }
  rec->order.endianness_assigned = 1;
  rec->order.little_endian = order == byte_order::little ? 1 : 0;
  if (!mark) return Read(st, in, left, inc, order);
  rec->mark_at = in;
  *inc = GENERIC_ICONV_NOT_A_CHARACTER;
  return static_cast<int>(MarkBytes);
}

// A writer of a form with a mark: before the first character, a big-endian
// mark, written with the character as one unit.
template <int (*Write)(generic_iconv_state *, uint32_t, unsigned char *, uint64_t, byte_order),
          unsigned MarkBytes>
inline int write_with_mark(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                           uint64_t room) {
  auto *rec = static_cast<mark_udata *>(st->to_enc_udata);
  if (rec == nullptr || rec->order.bom_written != 0)
    return Write(st, inc, out, room, byte_order::big);
  if (room < MarkBytes) return write_failed(st);
  const int length = Write(st, inc, out + MarkBytes, room - MarkBytes, byte_order::big);
  if (length <= 0) return 0;
  if (MarkBytes == 2) {
    store16(out, 0xFEFF, byte_order::big);
  } else {
    store32(out, 0xFEFF, byte_order::big);
  }
  rec->order.endianness_assigned = 1;
  rec->order.little_endian = 0;
  rec->order.bom_written = 1;
  return length + static_cast<int>(MarkBytes);
}

}  // namespace
}  // namespace unicode_forms

#endif
