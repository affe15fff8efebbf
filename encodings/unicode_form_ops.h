// The records of the Unicode forms (encodings/UTF-16*_ops.h, UTF-32*_ops.h,
// UCS-2LE_ops.h) but their descriptors and names: each form in a fixed byte
// order, and UTF-16 and UTF-32 taking their order from a byte-order mark.
// A codec's record is one of these with its desc() and name.
#ifndef ENCODINGS_UNICODE_FORM_OPS_H
#define ENCODINGS_UNICODE_FORM_OPS_H

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "encodings/codec_facts.h"
#include "encodings/unicode_forms.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"

namespace unicode_forms {
namespace {

// The reader and the writer of one character of a form in a given order.
using form_read_fn = int (*)(generic_iconv_state *, const unsigned char *, uint64_t, uint32_t *,
                             byte_order);
using form_write_fn = int (*)(generic_iconv_state *, uint32_t, unsigned char *, uint64_t,
                              byte_order);

template <form_read_fn Read, byte_order Order>
inline int read_in_order(generic_iconv_state *st, const unsigned char *in, uint64_t left,
                         uint32_t *inc) {
  assert(st != NULL && in != NULL && left != 0 && st->_errno == 0);
  return Read(st, in, left, inc, Order);
}

template <form_write_fn Write, byte_order Order>
inline int write_in_order(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                          uint64_t room) {
  return Write(st, inc, out, room, Order);
}

template <form_read_fn Read, unsigned MarkBytes>
inline int read_marked(generic_iconv_state *st, const unsigned char *in, uint64_t left,
                       uint32_t *inc) {
  assert(st != NULL && in != NULL && left != 0 && st->_errno == 0);
  return read_with_mark<Read, MarkBytes>(st, in, left, inc);
}

// Whole characters of UTF-16 in a given order (encodings/codec_facts.h):
// whole units, less a final high surrogate, whose low one is still to come.
template <byte_order Order>
inline std::size_t whole_utf16_characters(const unsigned char *in, std::size_t len) {
  const std::size_t units = len - len % 2;
  if (units >= 2 && is_high_surrogate(load16(in + units - 2, Order))) return units - 2;
  return units;
}

// A form's operations for a pair (generic_iconv_pair.h): the inc of a
// character is its code point, in both roles, where the form carries it.
template <read_char_fn Read, output_char_fn Write, bool (*Carries)(uint32_t)>
struct form_operations {
  using udata = generic_iconv_no_udata;
  static constexpr read_char_fn read_char = Read;
  static constexpr inc_to_ucs4_fn inc_to_ucs4 = code_point_to_ucs4;
  static constexpr ucs4_to_inc_fn ucs4_to_inc = ucs4_to_code_point<Carries>;
  static constexpr output_char_fn output_char = Write;
};

// The forms without a byte-order mark, in the given order.
template <byte_order Order>
struct ucs2_in_order : form_operations<read_in_order<read_ucs2, Order>,
                                       write_in_order<write_ucs2, Order>, is_ucs2_char>,
                       unit_form_facts<codec_repertoire::ucs2, 2, 2, 0, whole_units<2>> {};

template <byte_order Order>
struct utf16_in_order
    : form_operations<read_in_order<read_utf16, Order>, write_in_order<write_utf16, Order>,
                      is_scalar_value>,
      unit_form_facts<codec_repertoire::unicode, 2, 4, 0, whole_utf16_characters<Order>> {};

template <byte_order Order>
struct utf32_in_order : form_operations<read_in_order<read_utf32, Order>,
                                        write_in_order<write_utf32, Order>, is_scalar_value>,
                        unit_form_facts<codec_repertoire::unicode, 4, 4, 0, whole_units<4>> {};

// A form with a byte-order mark of one unit (Unit bytes), with its
// per-handle mark_udata.
template <form_read_fn Read, form_write_fn Write, unsigned Unit, unsigned MaxCharBytes,
          whole_characters_fn WholeCharacters>
struct with_mark
    : form_operations<read_marked<Read, Unit>, write_with_mark<Write, Unit>, is_scalar_value>,
      unit_form_facts<codec_repertoire::unicode, Unit, MaxCharBytes, Unit, WholeCharacters> {
  using udata = mark_udata;
  static constexpr init_udata_fn init_udata = init_mark_udata;
  static constexpr udata_fn save_udata = save_mark_udata;
  static constexpr udata_fn restore_udata = restore_mark_udata;
};

// UTF-16 with a mark has no whole_characters: which units are high
// surrogates depends on the order its text settles.
using utf16_with_mark = with_mark<read_utf16, write_utf16, 2, 4, nullptr>;
using utf32_with_mark = with_mark<read_utf32, write_utf32, 4, 4, whole_units<4>>;

}  // namespace
}  // namespace unicode_forms

#endif
