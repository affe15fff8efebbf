// The WebAssembly face of the engine: coders that convert between BIG5+ and
// UTF-16 (the units JavaScript strings are made of, little-endian in
// memory) or UTF-8, called from JavaScript over the module's memory.
//
// A coder is one handle of one pair with a policy for illegal input and for
// characters BIG5+ cannot write. b5p_convert converts a span into an output
// span and says what it did in the coder's report: everything converted
// (input left over only where a character is cut at the end of a span that
// is not the last), the output full (call again with the rest), or a stop
// at an error (fatal policy, or when the caller asked to see every error).
// After a stop, b5p_resolve writes the policy's text for the sequence at the
// stop and steps over it.
//
// UTF-16 goes through the engine's UCS-2BE codec with a byte swap on the
// way; surrogates (which UCS-2 reads as illegal units) are characters BIG5+
// cannot write, a pair of them one character, as JavaScript sees them.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "encodings/UTF-8_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "modules/big5p_ucs2be_run.h"
#include "modules/big5p_utf8/run.h"
#include "modules/ucs2be_big5p/run.h"
#include "modules/utf8_big5p/run.h"
#include "wasm/big5p_ucs2be_simd128.h"
#include "wasm/swap_units.h"
#include "wasm/ucs2be_big5p_simd128.h"

namespace {

using big5p_to_ucs2be =
    generic_iconv_pair<big5p_codec::ops, ucs2_codec::ops, big5p_ucs2be_simd128::kernel>;
using ucs2be_to_big5p =
    generic_iconv_pair<ucs2_codec::ops, big5p_codec::ops, ucs2be_big5p_simd128::kernel>;
using big5p_to_utf8 = generic_iconv_pair<big5p_codec::ops, utf8_codec::ops, big5p_utf8::kernel>;
using utf8_to_big5p = generic_iconv_pair<utf8_codec::ops, big5p_codec::ops, utf8_big5p::kernel>;

enum pair_id : int32_t { DECODE_UTF16 = 0, ENCODE_UTF16 = 1, DECODE_UTF8 = 2, ENCODE_UTF8 = 3 };
enum policy_id : int32_t { FATAL = 0, REPLACE = 1, IGNORE = 2, HEX = 3 };
enum status_id : int32_t { DONE = 0, FULL = 1, STOPPED = 2 };
enum error_kind : int32_t { NONE = 0, ILLEGAL = 1, INCOMPLETE = 2, UNWRITABLE = 3 };
enum restore_bits : uint32_t { RESTORE_IL = 1, RESTORE_NI = 2 };

// What the last call did; read by JavaScript at fixed offsets (the order
// is part of the interface).
struct report {
  uint32_t status;
  uint32_t consumed;    // input bytes converted
  uint32_t written;     // output bytes written
  uint32_t kind;        // at a stop: error_kind
  uint32_t length;      // at a stop: the sequence's length in bytes
  uint32_t code_point;  // at a stop at an unwritable character: its code point
};

union handles {
  big5p_to_ucs2be::local_handle decode_utf16;
  ucs2be_to_big5p::local_handle encode_utf16;
  big5p_to_utf8::local_handle decode_utf8;
  utf8_to_big5p::local_handle encode_utf8;
};

struct coder {
  report r;  // first, so that the coder's address is the report's
  int32_t pair;
  int32_t policy;
  bool stop_each;
  uint32_t restore;
  // A UTF-16 decoder's odd byte (a restored escape can write one) waiting
  // for the byte that completes its unit.
  bool has_held;
  unsigned char held;
  generic_iconv_state *st;
  handles h;
};

// The engine's flags for a coder: restoration, and the policies whose text
// the engine writes itself as the front ends expect it. Everything else
// stops the engine and is written here.
uint32_t engine_flags(const coder &c) {
  uint32_t flags = 0;
  if (c.restore & RESTORE_IL) flags |= ILLEGAL_RESTORE_HEX;
  if (c.restore & RESTORE_NI) flags |= NON_ID_RESTORE_HEX;
  if (c.stop_each) return flags;
  const bool writes_big5p = c.pair == ENCODE_UTF16 || c.pair == ENCODE_UTF8;
  // UTF-16 input: surrogates are illegal units to the engine but
  // characters here, so only the unwritable-character policy is its own.
  const bool illegal_ours = c.pair == ENCODE_UTF16;
  switch (c.policy) {
    case IGNORE:
      flags |= NON_ID_DISCARD | (illegal_ours ? 0 : ILLEGAL_DISCARD);
      break;
    case HEX:
      flags |= NON_ID_REPLACE_HEX | (illegal_ours ? 0 : ILLEGAL_REPLACE_HEX);
      break;
    case REPLACE:
      // "?" for an unwritable character is the engine's default; illegal
      // input becomes "?" in BIG5+, U+FFFD in Unicode (written here).
      if (writes_big5p && !illegal_ours) flags |= ILLEGAL_REPLACE_CHARS;
      break;
    default:
      break;
  }
  return flags;
}

// Writes an ASCII text in the coder's output encoding; false without room.
bool put_ascii(const coder &c, const char *text, size_t n, unsigned char *&o,
               const unsigned char *o_end) {
  const bool units = c.pair == DECODE_UTF16;
  if (static_cast<size_t>(o_end - o) < (units ? 2 * n : n)) return false;
  for (size_t i = 0; i < n; ++i) {
    if (units) *o++ = 0;
    *o++ = static_cast<unsigned char>(text[i]);
  }
  return true;
}

// Writes the policy's text for the n bytes at p, a sequence of the given
// kind; false without room (nothing written then).
bool put_policy_text(const coder &c, int32_t kind, const unsigned char *p, size_t n,
                     unsigned char *&o, const unsigned char *o_end) {
  switch (c.policy) {
    case IGNORE:
      return true;
    case REPLACE:
      if (c.pair == DECODE_UTF16) {
        if (o_end - o < 2) return false;
        *o++ = 0xFF;
        *o++ = 0xFD;
        return true;
      }
      if (c.pair == DECODE_UTF8) {
        if (o_end - o < 3) return false;
        *o++ = 0xEF;
        *o++ = 0xBF;
        *o++ = 0xBD;
        return true;
      }
      return put_ascii(c, "?", 1, o, o_end);
    case HEX: {
      static const char digits[] = "0123456789ABCDEF";
      const size_t per = c.pair == DECODE_UTF16 ? 12 : 6;
      if (static_cast<size_t>(o_end - o) < per * n) return false;
      for (size_t i = 0; i < n; ++i) {
        const char text[6] = {kind == UNWRITABLE ? 'N' : 'I',
                              kind == UNWRITABLE ? 'I' : 'L',
                              '-',
                              '-',
                              digits[p[i] >> 4],
                              digits[p[i] & 0xF]};
        put_ascii(c, text, 6, o, o_end);
      }
      return true;
    }
    default:
      return false;
  }
}

bool is_high(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The character at an illegal unit of UTF-16 input (big-endian by now): a
// surrogate pair, or the unit alone. Returns false when a high surrogate
// ends a span that is not the last (its partner may follow).
bool utf16_character(const unsigned char *p, size_t left, bool final, report &r) {
  const uint32_t unit = (uint32_t{p[0]} << 8) | p[1];
  r.kind = UNWRITABLE;
  r.length = 2;
  r.code_point = unit;
  if (!is_high(unit)) return true;
  if (left < 4) return final;
  const uint32_t next = (uint32_t{p[2]} << 8) | p[3];
  if (is_low(next)) {
    r.length = 4;
    r.code_point = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
  }
  return true;
}

// Converts [in, in + in_len) into [o, o_end) with pair P; see b5p_convert.
template <typename P>
void convert_with(coder &c, const unsigned char *in, size_t in_len, unsigned char *o,
                  unsigned char *o_end, bool final) {
  report &r = c.r;
  const unsigned char *const o_start = o;
  const auto mode = c.stop_each || c.policy == FATAL
                        ? generic_iconv_span_mode::stop_at_non_identical
                        : generic_iconv_span_mode::policies;
  size_t pos = 0;
  r.status = DONE;
  r.kind = NONE;
  for (;;) {
    const generic_iconv_span_result s =
        P::convert_span(c.st, in + pos, in_len - pos, o, static_cast<size_t>(o_end - o), mode);
    pos += s.consumed;
    o += s.written;
    if (s.error == 0) break;
    if (s.error == E2BIG) {
      r.status = FULL;
      break;
    }
    r.code_point = 0;
    if (s.error == EINVAL) {
      if (!final) break;
      r.kind = INCOMPLETE;
      r.length = static_cast<uint32_t>(in_len - pos);
    } else if (c.pair == ENCODE_UTF16 && !s.non_identical) {
      if (!utf16_character(in + pos, in_len - pos, final, r)) break;
    } else {
      r.kind = s.non_identical ? UNWRITABLE : ILLEGAL;
      r.length = static_cast<uint32_t>(s.illegal_length);
      r.code_point = s.code_point;
    }
    if (c.stop_each || c.policy == FATAL) {
      r.status = STOPPED;
      break;
    }
    if (!put_policy_text(c, static_cast<int32_t>(r.kind), in + pos, r.length, o, o_end)) {
      r.status = FULL;
      break;
    }
    pos += r.length;
    r.kind = NONE;
  }
  // At the end of the last span, what restoration holds is written and the
  // handle starts afresh for the next text.
  if (r.status == DONE && final) {
    char *out = reinterpret_cast<char *>(o);
    size_t out_left = static_cast<size_t>(o_end - o);
    if (_generic_iconv(c.st, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)) {
      r.status = FULL;
    } else {
      o = reinterpret_cast<unsigned char *>(out);
      c.st->conv_flags = engine_flags(c);
    }
  }
  r.consumed = static_cast<uint32_t>(pos);
  r.written = static_cast<uint32_t>(o - o_start);
}

void convert_pair(coder &c, const unsigned char *in, size_t in_len, unsigned char *o,
                  unsigned char *o_end, bool final) {
  switch (c.pair) {
    case DECODE_UTF16:
      return convert_with<big5p_to_ucs2be>(c, in, in_len, o, o_end, final);
    case ENCODE_UTF16:
      return convert_with<ucs2be_to_big5p>(c, in, in_len, o, o_end, final);
    case DECODE_UTF8:
      return convert_with<big5p_to_utf8>(c, in, in_len, o, o_end, final);
    default:
      return convert_with<utf8_to_big5p>(c, in, in_len, o, o_end, final);
  }
}

// A UTF-16 decoder's output: the engine's big-endian units turned
// little-endian, a held byte first and an odd last byte held back.
template <typename Write>
void write_units(coder &c, unsigned char *out, size_t out_cap, bool final, Write write) {
  const bool held = c.has_held;
  if (held) out[0] = c.held;
  const size_t skip = held ? 1 : 0;
  write(out + skip, out + out_cap);
  size_t total = skip + c.r.written;
  swap_units(out, total / 2);
  c.has_held = (total & 1) != 0;
  if (c.has_held) {
    c.held = out[--total];
    // Half a unit at the very end: U+FFFD, little-endian, if there is room.
    if (final && c.r.status == DONE && out_cap - total >= 2) {
      out[total++] = 0xFD;
      out[total++] = 0xFF;
      c.has_held = false;
    }
  }
  c.r.written = static_cast<uint32_t>(total);
}

}  // namespace

extern "C" {

// A new coder, or null without memory.
__attribute__((export_name("b5p_coder_new"))) coder *b5p_coder_new(int32_t pair, int32_t policy,
                                                                   uint32_t restore,
                                                                   int32_t stop_each) {
  void *place = std::calloc(1, sizeof(coder));
  if (place == nullptr) return nullptr;
  auto *c = new (place) coder{};
  c->pair = pair;
  c->policy = policy;
  c->restore = restore;
  c->stop_each = stop_each != 0;
  switch (pair) {
    case DECODE_UTF16:
      c->st = big5p_to_ucs2be::open_local(&c->h.decode_utf16);
      break;
    case ENCODE_UTF16:
      c->st = ucs2be_to_big5p::open_local(&c->h.encode_utf16);
      break;
    case DECODE_UTF8:
      c->st = big5p_to_utf8::open_local(&c->h.decode_utf8);
      break;
    default:
      c->pair = ENCODE_UTF8;
      c->st = utf8_to_big5p::open_local(&c->h.encode_utf8);
      break;
  }
  c->st->conv_flags = engine_flags(*c);
  return c;
}

__attribute__((export_name("b5p_coder_free"))) void b5p_coder_free(coder *c) { std::free(c); }

// Back to the state of a new coder (a text given up half way).
__attribute__((export_name("b5p_coder_reset"))) void b5p_coder_reset(coder *c) {
  _generic_iconv(c->st, nullptr, nullptr, nullptr, nullptr);
  c->st->restore_buf_len = 0;
  c->has_held = false;
  c->r = report{};
}

// Converts in_len bytes at in into at most out_cap bytes at out (at least
// 32), final when no more input follows; the report says what it did.
// UTF-16 input must have been made big-endian (b5p_swap_units) first.
__attribute__((export_name("b5p_convert"))) void b5p_convert(coder *c, const unsigned char *in,
                                                             uint32_t in_len, unsigned char *out,
                                                             uint32_t out_cap, int32_t final) {
  if (c->pair != DECODE_UTF16) {
    convert_pair(*c, in, in_len, out, out + out_cap, final != 0);
    return;
  }
  write_units(*c, out, out_cap, final != 0, [&](unsigned char *o, unsigned char *o_end) {
    convert_pair(*c, in, in_len, o, o_end, final != 0);
  });
}

// After a stop: writes the policy's text for the sequence at in (the input
// at the stop) and steps over it. The report's status is DONE, or FULL
// (nothing done) when the text does not fit.
__attribute__((export_name("b5p_resolve"))) void b5p_resolve(coder *c, const unsigned char *in,
                                                             unsigned char *out, uint32_t out_cap) {
  const int32_t kind = static_cast<int32_t>(c->r.kind);
  const uint32_t length = c->r.length;
  auto put = [&](unsigned char *o, unsigned char *o_end) {
    unsigned char *const start = o;
    const bool fits = put_policy_text(*c, kind, in, length, o, o_end);
    c->r.status = fits ? DONE : FULL;
    c->r.consumed = fits ? length : 0;
    c->r.written = static_cast<uint32_t>(o - start);
    c->r.kind = fits ? NONE : kind;
  };
  if (c->pair == DECODE_UTF16)
    write_units(*c, out, out_cap, false, put);
  else
    put(out, out + out_cap);
}

// Swaps the bytes of n 16-bit units in place (UTF-16LE to big-endian).
__attribute__((export_name("b5p_swap_units"))) void b5p_swap_units(unsigned char *p, uint32_t n) {
  swap_units(p, n);
}

__attribute__((export_name("b5p_alloc"))) void *b5p_alloc(uint32_t n) { return std::malloc(n); }
__attribute__((export_name("b5p_free"))) void b5p_free(void *p) { std::free(p); }

}  // extern "C"
