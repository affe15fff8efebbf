#include "tools/local_pairs.h"

#include <algorithm>
#include <cstdint>

#include "generic_iconv/generic_iconv_pair.h"
#include "tools/known_pairs.h"  // generated: every pair of the build

namespace big5p_iconv {
namespace {

template <typename Pair>
generic_iconv_span_result convert_span(int flags, const unsigned char *in, std::size_t in_len,
                                       unsigned char *out, std::size_t out_len,
                                       generic_iconv_span_mode mode) {
  typename Pair::local_handle handle;
  generic_iconv_state *st = Pair::open_local(&handle);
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
    if (code_point >= 0x80 || to::ucs4_to_inc(incs, &code_point, sizeof(uint32_t)) <= 0)
      return false;
    unsigned char bytes[16];
    const int n = to::output_char(st, incs[0], bytes, sizeof(bytes));
    if (n <= 0) return false;
    out->append(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(n));
  }
  return true;
}

// The codec facts the converter uses, from the codec's record; a codec that
// does not state one gets the answer that is always safe: its characters
// cannot be told from the end of a text, its writer is not known to write
// everything, a character takes one byte to read and four to write.
template <typename Codec>
constexpr std::size_t min_char_bytes() {
  if constexpr (requires { Codec::min_char_bytes; }) return Codec::min_char_bytes;
  return 1;
}

template <typename Codec>
constexpr std::size_t max_char_bytes() {
  if constexpr (requires { Codec::max_char_bytes; }) return Codec::max_char_bytes;
  return 4;
}

template <typename From, typename To>
constexpr bool writes_every_character() {
  if constexpr (requires {
                  From::reads_up_to;
                  To::writes_all_up_to;
                })
    return From::reads_up_to <= To::writes_all_up_to;
  return false;
}

template <typename Codec>
constexpr auto whole_characters_of() -> std::size_t (*)(const unsigned char *, std::size_t) {
  if constexpr (requires(const unsigned char *p, std::size_t n) {
                  { Codec::whole_characters(p, n) } -> std::same_as<std::size_t>;
                })
    return Codec::whole_characters;
  return nullptr;
}

template <typename From, typename To, typename Run>
local_pair entry(const char *from, const char *to) {
  using pair = generic_iconv_pair<From, To, Run>;
  return {from,
          to,
          convert_span<pair>,
          write_ascii<pair>,
          writes_every_character<From, To>(),
          whole_characters_of<From>(),
          std::max<std::size_t>(1, max_char_bytes<To>() / min_char_bytes<From>())};
}

}  // namespace

const std::vector<local_pair> &local_pairs() {
#define BIG5P_LOCAL_PAIR(from, to, from_record, to_record, run) \
  entry<from_record, to_record, run>(from, to),
  static const std::vector<local_pair> pairs = {BIG5P_KNOWN_PAIRS(BIG5P_LOCAL_PAIR)};
#undef BIG5P_LOCAL_PAIR
  return pairs;
}

const local_pair *find_local_pair(const std::string &from, const std::string &to) {
  for (const local_pair &p : local_pairs())
    if (from == p.from && to == p.to) return &p;
  return nullptr;
}

}  // namespace big5p_iconv
