// The UCS-2BE codec's operations. To-role: checking code points for UCS-2
// and writing them as two bytes, high byte first, with no byte-order mark.
// From-role: reading two bytes, high byte first, as one code unit.
// They are the operations ucs2be_desc holds; they stand in this header,
// with the codec's record (ops), so that a pair can bind them at compile
// time (generic_iconv_pair.h). Everything else reaches them through
// ucs2be_desc. Each including source gets its own copy (unnamed namespace),
// compiled with the module's options.
#ifndef ENCODINGS_UCS2_OPS_H
#define ENCODINGS_UCS2_OPS_H

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "encodings/codec_facts.h"
#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"

// The codec's descriptor, made from its record (encodings/descriptors.cpp).
extern const encoding_desc ucs2be_desc;

namespace ucs2_codec {
namespace {

inline int init_unicode_udata(void **udata) {
  if (*udata == nullptr) {
    void *record = std::malloc(sizeof(unicode_udata));
    if (record == nullptr) {
      errno = ENOMEM;
      return -1;
    }
    *udata = record;
  }
  auto *rec = static_cast<unicode_udata *>(*udata);
  rec->endianness_assigned = 0;
  rec->little_endian = 0;
  rec->bom_written = 0;
  return 1;
}

// UCS-2BE: big-endian, and no byte-order mark is ever due.
inline void assign_endianness(unicode_udata *rec) {
  rec->endianness_assigned = 1;
  rec->little_endian = 0;
  rec->bom_written = 1;
}

// Whether UCS-2 carries the code point: U+0000-U+D7FF and U+E000-U+FFFD.
// UCS-2 has no surrogates, and U+FFFE/U+FFFF are no characters.
inline bool is_ucs2_char(uint32_t code_point) {
  return code_point < 0xFFFE && (code_point < 0xD800 || code_point > 0xDFFF);
}

inline int ucs4_to_ucs2_inc(uint32_t *inc, const uint32_t *ucs4, uint64_t ucs4_len) {
  assert(ucs4_len == sizeof(unsigned));
  (void)ucs4_len;  // read only by the assertion
  const uint32_t code_point = *ucs4;
  if (!is_ucs2_char(code_point)) return 0;
  *inc = code_point;
  return static_cast<int>(sizeof(uint32_t));
}

inline int output_ucs2_char(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                            uint64_t outbytesleft) {
  auto *rec = static_cast<unicode_udata *>(st->to_enc_udata);
  if (rec->endianness_assigned == 0) assign_endianness(rec);
  if (outbytesleft < 2) {
    st->_errno = E2BIG;
    return 0;
  }
  const auto high = static_cast<unsigned char>(inc >> 8);
  const auto low = static_cast<unsigned char>(inc);
  out[0] = rec->little_endian ? low : high;
  out[1] = rec->little_endian ? high : low;
  return 2;
}

// UCS-2BE has no byte-order mark: U+FEFF is read as an ordinary character.
// A code unit that UCS-2 does not carry is an illegal sequence of both bytes.
inline int read_ucs2_char(generic_iconv_state *st, const unsigned char *inbuf, uint64_t inbytesleft,
                          uint32_t *inc) {
  assert(st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
  if (inbytesleft < 2) {
    st->_errno = EINVAL;
    return 0;
  }
  const uint32_t unit = (uint32_t{inbuf[0]} << 8) | inbuf[1];
  if (!is_ucs2_char(unit)) {
    st->_errno = EILSEQ;
    return 2;
  }
  *inc = unit;
  return 2;
}

inline int ucs2_inc_to_ucs4(uint32_t *ucs4, uint64_t *ucs4_len, uint32_t inc) {
  *ucs4 = inc;
  *ucs4_len = sizeof(uint32_t);
  return static_cast<int>(sizeof(uint32_t));
}

// The codec's record for a pair (generic_iconv_pair.h): ucs2be_desc, its
// operations and its per-handle byte-order record, with its facts
// (encodings/codec_facts.h).
struct ops : unit_form_facts<codec_repertoire::ucs2, 2, 2, 0, whole_units<2>> {
  using udata = unicode_udata;
  static const encoding_desc &desc() { return ucs2be_desc; }
  static constexpr read_char_fn read_char = read_ucs2_char;
  static constexpr inc_to_ucs4_fn inc_to_ucs4 = ucs2_inc_to_ucs4;
  static constexpr ucs4_to_inc_fn ucs4_to_inc = ucs4_to_ucs2_inc;
  static constexpr output_char_fn output_char = output_ucs2_char;
  static constexpr init_udata_fn init_udata = init_unicode_udata;
  static constexpr const char *name = "UCS-2BE";
};

}  // namespace
}  // namespace ucs2_codec

#endif
