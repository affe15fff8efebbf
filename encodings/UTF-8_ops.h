// The UTF-8 codec's operations. From-role: cutting input into well-formed
// UTF-8 sequences (1 to 4 bytes, U+0000-U+10FFFF, no surrogates, no
// overlong forms) and cutting ill-formed input into its maximal subparts.
// To-role: checking code points for UTF-8 and writing them as 1 to 4 bytes.
// The inc of a character is its code point, in both roles.
//
// They are the operations utf8_desc holds; they stand in this header, with
// the codec's compile-time record (ops), so that a module source can bind
// them at compile time. Everything else reaches them through utf8_desc. Each
// including source gets its own copy (unnamed namespace), compiled with the
// module's options.
#ifndef ENCODINGS_UTF8_OPS_H
#define ENCODINGS_UTF8_OPS_H

#include <array>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "encodings/codec_facts.h"
#include "encodings/encoding_common.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"

// The codec's descriptor, made from its record (encodings/descriptors.cpp).
extern const encoding_desc utf8_desc;

namespace utf8_codec {
namespace {

// What a byte of 0x80 or more says when it starts a sequence: the length of
// the well-formed sequences it leads (0: it leads none, as a continuation
// byte, C0, C1 and F5-FF do) and the range of their second byte, as
// second_first and second_first + second_span. The range is narrower than
// 80-BF after E0 (no overlong three-byte forms), ED (no surrogates), F0 (no
// overlong four-byte forms) and F4 (nothing above U+10FFFF).
struct lead_info {
  uint8_t len;
  uint8_t second_first;
  uint8_t second_span;
};

constexpr lead_info lead_info_of(unsigned b0) {
  if (b0 < 0xC2 || b0 > 0xF4) return {0, 0, 0};
  if (b0 < 0xE0) return {2, 0x80, 0xBF - 0x80};
  if (b0 == 0xE0) return {3, 0xA0, 0xBF - 0xA0};
  if (b0 == 0xED) return {3, 0x80, 0x9F - 0x80};
  if (b0 < 0xF0) return {3, 0x80, 0xBF - 0x80};
  if (b0 == 0xF0) return {4, 0x90, 0xBF - 0x90};
  if (b0 == 0xF4) return {4, 0x80, 0x8F - 0x80};
  return {4, 0x80, 0xBF - 0x80};
}

// lead_info_of for the bytes 0x80-0xFF, indexed by byte - 0x80.
constexpr std::array<lead_info, 0x80> LEAD_INFO = [] {
  std::array<lead_info, 0x80> table{};
  for (unsigned b = 0; b < table.size(); ++b) table[b] = lead_info_of(0x80 + b);
  return table;
}();

inline bool is_continuation_byte(unsigned b) { return (b & 0xC0) == 0x80; }

// A well-formed character is its length, with its code point as the inc. An
// ill-formed sequence is EILSEQ with the length of its maximal subpart: the
// longest prefix of a well-formed sequence there, and at least one byte.
// When every byte left is part of such a prefix, the input ends inside a
// character: EINVAL and 0.
inline int read_utf8_char(generic_iconv_state *st, const unsigned char *inbuf, uint64_t inbytesleft,
                          uint32_t *inc) {
  assert(st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
  const unsigned b0 = inbuf[0];
  if (b0 < 0x80) {
    *inc = b0;
    return 1;
  }
  const lead_info lead = LEAD_INFO[b0 - 0x80];
  if (lead.len == 0) {
    st->_errno = EILSEQ;
    return 1;
  }
  if (inbytesleft < 2) {
    st->_errno = EINVAL;
    return 0;
  }
  const unsigned b1 = inbuf[1];
  if (b1 - unsigned{lead.second_first} > unsigned{lead.second_span}) {
    st->_errno = EILSEQ;
    return 1;
  }
  if (lead.len == 2) {
    *inc = ((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu);
    return 2;
  }
  if (inbytesleft < 3) {
    st->_errno = EINVAL;
    return 0;
  }
  const unsigned b2 = inbuf[2];
  if (!is_continuation_byte(b2)) {
    st->_errno = EILSEQ;
    return 2;
  }
  if (lead.len == 3) {
    *inc = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    return 3;
  }
  if (inbytesleft < 4) {
    st->_errno = EINVAL;
    return 0;
  }
  const unsigned b3 = inbuf[3];
  if (!is_continuation_byte(b3)) {
    st->_errno = EILSEQ;
    return 3;
  }
  *inc = ((b0 & 0x07u) << 18) | ((b1 & 0x3Fu) << 12) | ((b2 & 0x3Fu) << 6) | (b3 & 0x3Fu);
  return 4;
}

inline int utf8_inc_to_ucs4(uint32_t *ucs4, uint64_t *ucs4_len, uint32_t inc) {
  *ucs4 = inc;
  *ucs4_len = sizeof(uint32_t);
  return static_cast<int>(sizeof(uint32_t));
}

// Whether UTF-8 carries the code point: every Unicode scalar value,
// U+0000-U+10FFFF without the surrogates D800-DFFF.
inline bool is_utf8_char(uint32_t code_point) {
  return code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF);
}

inline int ucs4_to_utf8_inc(uint32_t *incs, const uint32_t *ucs4, uint64_t ucs4_len) {
  assert(ucs4_len == sizeof(unsigned));
  (void)ucs4_len;  // read only by the assertion
  const uint32_t code_point = *ucs4;
  if (!is_utf8_char(code_point)) return 0;
  *incs = code_point;
  return static_cast<int>(sizeof(uint32_t));
}

// One to four bytes by the code point's size, all of them or none.
inline int output_utf8_char(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                            uint64_t outbytesleft) {
  assert(is_utf8_char(inc));
  if (inc < 0x80) {
    if (outbytesleft < 1) {
      st->_errno = E2BIG;
      return 0;
    }
    out[0] = static_cast<unsigned char>(inc);
    return 1;
  }
  const uint64_t len = inc < 0x800 ? 2 : inc < 0x10000 ? 3 : 4;
  if (outbytesleft < len) {
    st->_errno = E2BIG;
    return 0;
  }
  const auto continuation = [](uint32_t bits) {
    return static_cast<unsigned char>(0x80 | (bits & 0x3F));
  };
  if (len == 2) {
    out[0] = static_cast<unsigned char>(0xC0 | (inc >> 6));
    out[1] = continuation(inc);
  } else if (len == 3) {
    out[0] = static_cast<unsigned char>(0xE0 | (inc >> 12));
    out[1] = continuation(inc >> 6);
    out[2] = continuation(inc);
  } else {
    out[0] = static_cast<unsigned char>(0xF0 | (inc >> 18));
    out[1] = continuation(inc >> 12);
    out[2] = continuation(inc >> 6);
    out[3] = continuation(inc);
  }
  return static_cast<int>(len);
}

// Whole characters (encodings/codec_facts.h): a character starts at a byte
// that is not a continuation byte (10xxxxxx); the last one to start within
// the last four bytes ends the text unless the reader finds it incomplete.
inline std::size_t whole_utf8_characters(const unsigned char *in, std::size_t len) {
  std::size_t start = len;
  while (start > 0 && len - start < 4 && is_continuation_byte(in[start - 1])) --start;
  if (start == 0 || len - start == 4) return len;  // no character starts there
  --start;
  generic_iconv_state scratch{};
  uint32_t inc = 0;
  read_utf8_char(&scratch, in + start, len - start, &inc);
  return scratch._errno == EINVAL ? start : len;
}

// The codec as one compile-time record, for the engine's pair template.
struct ops {
  using udata = generic_iconv_no_udata;  // per-handle record type; UTF-8 keeps none
  static const encoding_desc &desc() { return utf8_desc; }
  static constexpr read_char_fn read_char = read_utf8_char;
  static constexpr inc_to_ucs4_fn inc_to_ucs4 = utf8_inc_to_ucs4;
  static constexpr ucs4_to_inc_fn ucs4_to_inc = ucs4_to_utf8_inc;
  static constexpr output_char_fn output_char = output_utf8_char;

  // Its facts (encodings/codec_facts.h).
  static constexpr const char *name = "UTF-8";
  static constexpr codec_repertoire repertoire = codec_repertoire::unicode;
  static constexpr unsigned min_char_bytes = 1;
  static constexpr unsigned max_char_bytes = 4;
  static constexpr unsigned ascii_bytes = 1;
  static constexpr unsigned mark_bytes = 0;
  static constexpr whole_characters_fn whole_characters = whole_utf8_characters;
};

}  // namespace
}  // namespace utf8_codec

#endif
