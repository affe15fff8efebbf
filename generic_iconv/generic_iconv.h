// The generic conversion engine: the per-handle state record, the encoding
// descriptor contract, the behaviour flags and the engine's entry points.
//
// The engine never names an encoding. It reads and writes through the two
// descriptors bound in a handle (from_enc, to_enc); a module binds them in its
// _icv_open and everything else is shared by every module built on the engine.
#ifndef GENERIC_ICONV_GENERIC_ICONV_H
#define GENERIC_ICONV_GENERIC_ICONV_H

#include <cstddef>
#include <cstdint>

// Behaviour bits of conv_flags.
inline constexpr uint32_t SKIP_NUL = 0x0001;
inline constexpr uint32_t ILLEGAL_REPLACE_CHARS = 0x0002;
inline constexpr uint32_t ILLEGAL_DISCARD = 0x0100;
inline constexpr uint32_t ILLEGAL_REPLACE_HEX = 0x0200;
inline constexpr uint32_t ILLEGAL_RESTORE_HEX = 0x0400;
inline constexpr uint32_t NON_ID_DISCARD = 0x0800;
inline constexpr uint32_t NON_ID_REPLACE_HEX = 0x1000;
inline constexpr uint32_t NON_ID_RESTORE_HEX = 0x2000;
inline constexpr uint32_t NON_ID_TRANSLITERATE = 0x4000;

// Request codes of _icv_iconvctl.
inline constexpr int CTL_GET_FLAGS = 1;
inline constexpr int CTL_GET_DISCARD = 2;
inline constexpr int CTL_GET_TRANSLITERATE = 3;
inline constexpr int CTL_SET_FLAGS = 4;
inline constexpr int CTL_SET_DISCARD = 5;
inline constexpr int CTL_SET_TRANSLITERATE = 6;
inline constexpr int CTL_GET_RESERVED = 7;

// Where a handle looks for the optional transliteration module. The build may
// point a test build elsewhere.
#ifndef GENERIC_ICONV_TRANSLIT_PATH
#define GENERIC_ICONV_TRANSLIT_PATH "/usr/lib/iconv/64/cjkv_translit.so.1"
#endif

// Capacity of the engine's per-character to-inc list: a hexadecimal
// replacement of a character of four input bytes needs twenty-four to-incs.
inline constexpr std::size_t GENERIC_ICONV_MAX_TO_INCS = 24;
// Capacity of one character's UCS-4 text, in code points.
inline constexpr std::size_t GENERIC_ICONV_MAX_UCS4 = 4;
// Length of a hexadecimal string: a four-character prefix and two digits.
inline constexpr std::size_t GENERIC_ICONV_HEX_STRING_LEN = 6;
// The inc a reader gives for bytes that are no character and stand for
// nothing in the output (a byte-order mark): the loop consumes them and
// writes nothing. The encoding's inc_to_ucs4 has no UCS-4 text for it.
inline constexpr uint32_t GENERIC_ICONV_NOT_A_CHARACTER = 0xFFFFFFFF;

struct generic_iconv_state;

// A conversion call (input given, st not null) as a module compiles it for
// its own pair of encodings; see generic_iconv_state::bound_convert.
using generic_iconv_convert_fn = size_t (*)(generic_iconv_state *st, char **inbuf,
                                            size_t *inbytesleft, char **outbuf,
                                            size_t *outbytesleft);

// Operations of an encoding. Counts are signed 32-bit: greater than zero is
// success, zero or less is failure (the error, if any, is in st->_errno).
using read_char_fn = int (*)(generic_iconv_state *st, const unsigned char *inbuf,
                             uint64_t inbytesleft, uint32_t *inc);
using output_char_fn = int (*)(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                               uint64_t outbytesleft);
using output_reset_fn = int (*)(generic_iconv_state *st, unsigned char *out, uint64_t outbytesleft);
using inc_to_ucs4_fn = int (*)(uint32_t *ucs4, uint64_t *ucs4_len, uint32_t inc);
using ucs4_to_inc_fn = int (*)(uint32_t *incs, const uint32_t *ucs4, uint64_t ucs4_len);
using hex_to_int_fn = int (*)(int c);
using init_udata_fn = int (*)(void **udata);
using udata_fn = int (*)(void *udata);
using translit_fn = int (*)(void);

// The constant record that describes one encoding to the engine.
struct encoding_desc {
  const uint32_t *non_id_chars;
  uint64_t non_id_chars_len;
  const uint32_t *non_id_prefix;
  uint64_t non_id_prefix_len;
  const uint32_t *illegal_prefix;
  uint64_t illegal_prefix_len;
  hex_to_int_fn hex_to_int;
  init_udata_fn init_udata;
  udata_fn save_udata;
  udata_fn restore_udata;
  read_char_fn read_char;
  read_char_fn read_wchar;
  output_char_fn output_char;
  output_char_fn output_wchar;
  output_reset_fn output_reset;
  inc_to_ucs4_fn inc_to_ucs4;
  ucs4_to_inc_fn ucs4_to_inc;
};

// One item of a composition table; no module of this system composes.
struct compose_item {
  uint32_t from_incs[4];
  uint64_t num_from_incs;
  uint32_t to_inc;
};

// Everything one conversion needs between calls. Allocated zero-filled.
struct generic_iconv_state {
  int32_t _errno;
  uint32_t conv_flags;
  uint64_t num_non_identical;
  int32_t from_wchar;
  int32_t to_wchar;
  int32_t ctl_reserved;
  const encoding_desc *from_enc;
  const encoding_desc *to_enc;
  int32_t hex_restored;
  translit_fn translit_func;
  inc_to_ucs4_fn inc_to_ucs4_hook;
  void *from_enc_udata;
  void *to_enc_udata;
  void *translit_handle;
  int32_t via_iconvstr;
  int32_t compose_mode;
  const compose_item *compose_items;
  uint64_t num_compose_items;
  uint32_t compose_buf[4];
  uint64_t compose_buf_len;
  uint32_t restore_buf[GENERIC_ICONV_HEX_STRING_LEN];
  uint64_t restore_buf_len;
  unsigned char saved_bytes[24];
  uint64_t saved_bytes_len;
  // The conversion loop compiled for the handle's pair, set by the module
  // that bound the descriptors; null for the loop that reaches every
  // operation through the descriptors. It is used only while the handle has
  // no inc_to_ucs4_hook.
  generic_iconv_convert_fn bound_convert;
};

// The handle value that reports a failed open.
inline generic_iconv_state *generic_iconv_failed_handle() {
  return reinterpret_cast<generic_iconv_state *>(static_cast<intptr_t>(-1));
}

// Per-handle setup and teardown (opening loads the transliteration module).
int _generic_iconv_open(generic_iconv_state *st);
void _generic_iconv_close(generic_iconv_state *st);

// The conversion function: a conversion call, or a reset when inbuf or
// *inbuf is null.
size_t _generic_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft);

#endif
