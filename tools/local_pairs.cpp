/*
 * Binds the engine template to four pairs of codecs and offers each as a row of plain function
 * pointers. entry() instantiates convert_span() and write_ascii() for a pair, local_pairs() keeps
 * the rows in one table and find_local_pair() searches it. Both templates open a handle of their
 * own on the stack, so no conversion state passes from one call to the next. The whole_* functions
 * work out where a buffer can be cut.
 */
#include "tools/local_pairs.h"

#include <cerrno>
#include <cstdint>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "encodings/UTF-8_ops.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "modules/big5p_ucs2be_run.h"
#include "modules/big5p_utf8/run.h"
#include "modules/ucs2be_big5p/run.h"
#include "modules/utf8_big5p/run.h"

namespace big5p_iconv {
namespace {

// The pairs as the modules bind them, run kernels included, so that looking
// at a block costs what converting it costs.
using big5p_to_ucs2be = generic_iconv_pair<big5p_codec::ops, ucs2_codec::ops, big5p_ucs2be::kernel>;
using ucs2be_to_big5p = generic_iconv_pair<ucs2_codec::ops, big5p_codec::ops, ucs2be_big5p::kernel>;
using big5p_to_utf8 = generic_iconv_pair<big5p_codec::ops, utf8_codec::ops, big5p_utf8::kernel>;
using utf8_to_big5p = generic_iconv_pair<utf8_codec::ops, big5p_codec::ops, utf8_big5p::kernel>;

template <typename Pair>
generic_iconv_span_result convert_span(int flags, const unsigned char *in, std::size_t in_len,
                                       unsigned char *out, std::size_t out_len,
                                       generic_iconv_span_mode mode) {
  typename Pair::local_handle handle;
  generic_iconv_state *st = Pair::open_local(&handle);
  // The flags travel in the state, as the pair's own convert_span() has no parameter for them.
  st->conv_flags = static_cast<uint32_t>(flags);
  return Pair::convert_span(st, in, in_len, out, out_len, mode);
}

template <typename Pair>
bool write_ascii(const std::string &text, std::string *out) {
  using to = typename Pair::to_codec;
  typename Pair::local_handle handle;
  generic_iconv_state *st = Pair::open_local(&handle);
  out->clear();
  for (const char c : text) {
    const uint32_t code_point = static_cast<unsigned char>(c);
    uint32_t incs[GENERIC_ICONV_MAX_TO_INCS];
    // A byte of 0x80 or more is not ASCII and ends the call with false; *out then still holds what
    // was written for the characters before it.
    if (code_point >= 0x80 || to::ucs4_to_inc(incs, &code_point, sizeof(uint32_t)) <= 0)
      return false;
    unsigned char bytes[16];
    const int n = to::output_char(st, incs[0], bytes, sizeof(bytes));
    if (n <= 0) return false;
    out->append(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(n));
  }
  return true;
}

// UCS-2BE: units of two bytes.
std::size_t whole_ucs2_characters(const unsigned char *, std::size_t len) {
  // Clears the lowest bit: 5 bytes give 4, and 1 gives 0.
  return len & ~std::size_t{1};
}

// UTF-8: a character starts at a byte that is not a continuation byte
// (10xxxxxx); the last one to start within the last four bytes ends the
// text unless the reader finds it incomplete.
std::size_t whole_utf8_characters(const unsigned char *in, std::size_t len) {
  // Steps back over at most four continuation bytes. With 41 E4 B8, start goes from 3 to 2 and
  // stops, because in[1] is E4; the character to test then starts at 1.
  std::size_t start = len;
  while (start > 0 && len - start < 4 && (in[start - 1] & 0xC0) == 0x80) --start;
  // The full length leaves stray continuation bytes for the conversion to judge. An empty buffer
  // also ends here, with 0.
  if (start == 0 || len - start == 4) return len;  // no character starts there
  --start;
  generic_iconv_state scratch{};
  uint32_t inc = 0;
  utf8_codec::ops::read_char(&scratch, in + start, len - start, &inc);
  // Only EINVAL, an incomplete character, shortens the text. Other errors keep the full length, so
  // that illegal bytes reach the conversion instead of being held back for more input.
  return scratch._errno == EINVAL ? start : len;
}

// The last two arguments are not derived from Pair, so a new row has to state them correctly
// itself.
template <typename Pair>
local_pair entry(const char *from, const char *to, bool target_writes_every_character,
                 std::size_t (*whole_characters)(const unsigned char *, std::size_t)) {
  return {from,
          to,
          convert_span<Pair>,
          write_ascii<Pair>,
          target_writes_every_character,
          whole_characters};
}

}  // namespace

const std::vector<local_pair> &local_pairs() {
  // Built on the first call and const from then on, so the pointers find_local_pair() hands out
  // stay valid until the program's static objects are destroyed.
  static const std::vector<local_pair> pairs = {
      entry<big5p_to_ucs2be>("BIG5+", "UCS-2BE", true, nullptr),
      entry<ucs2be_to_big5p>("UCS-2BE", "BIG5+", false, whole_ucs2_characters),
      entry<big5p_to_utf8>("BIG5+", "UTF-8", true, nullptr),
      entry<utf8_to_big5p>("UTF-8", "BIG5+", false, whole_utf8_characters),
  };
  return pairs;
}

const local_pair *find_local_pair(const std::string &from, const std::string &to) {
  for (const local_pair &p : local_pairs())
    if (from == p.from && to == p.to) return &p;
  return nullptr;
}

}  // namespace big5p_iconv
