#include "tools/local_pairs.h"

#include <cstdint>

#include "generic_iconv/generic_iconv_pair.h"
#include "big5p_pairs.h"  // generated: every pair of the build

namespace big5p_iconv {
namespace {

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

// One ASCII character as the target's writer writes it on st, appended to
// *out; false when it cannot.
template <typename To>
bool write_one(generic_iconv_state *st, char c, std::string *out) {
  const uint32_t code_point = static_cast<unsigned char>(c);
  uint32_t incs[GENERIC_ICONV_MAX_TO_INCS];
  if (code_point >= 0x80 || To::ucs4_to_inc(incs, &code_point, sizeof(uint32_t)) <= 0) return false;
  unsigned char bytes[16];
  const int n = To::output_char(st, incs[0], bytes, sizeof(bytes));
  if (n <= 0) return false;
  out->append(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(n));
  return true;
}

// The text goes in the middle of the module's output: a writer that puts a
// byte-order mark before its first character (UTF-16, UTF-32) has written
// it there already, so a character written first on the local handle takes
// the mark with it and is dropped.
template <typename Pair>
bool write_ascii(const std::string &text, std::string *out) {
  using to = typename Pair::to_codec;
  typename Pair::local_handle handle;
  generic_iconv_state *st = Pair::open_local(&handle);
  out->clear();
  if (to::mark_bytes > 0) {
    if (!write_one<to>(st, ' ', out)) return false;
    out->clear();
  }
  for (const char c : text)
    if (!write_one<to>(st, c, out)) return false;
  return true;
}

// The entry of a pair of the list (modules/pair_facts.h), bound as its
// module binds it; what the converter needs to know of the pair comes from
// its codecs' records.
template <typename P>
local_pair entry(P) {
  using pair = typename P::pair;
  using from = typename P::from_codec;
  using to = typename P::to_codec;
  // Output room for ordinary text: the most one character of the target
  // takes for the fewest bytes a character of the source is read from.
  // Replacements and a byte-order mark are given room of their own.
  constexpr std::size_t per_byte = to::max_char_bytes / from::min_char_bytes;
  return {P::from_name,
          P::to_name,
          convert_span<pair>,
          write_ascii<pair>,
          P::target_writes_every_character,
          from::whole_characters,
          per_byte > 0 ? per_byte : 1,
          from::max_char_bytes};
}

}  // namespace

const std::vector<local_pair> &local_pairs() {
  static const std::vector<local_pair> pairs = [] {
    std::vector<local_pair> all;
    pair_list::all::for_each([&](auto p) {
      // A reader that takes the byte order from a mark at the start of the
      // input (UTF-16, UTF-32) reads text from the middle of a file, as the
      // converter's looks at it do, only in the state of the module's
      // handle, which they cannot share: such a pair is left to the system
      // iconv's reader, by way of UCS-2BE, as without its module.
      if constexpr (decltype(p)::from_codec::mark_bytes == 0) all.push_back(entry(p));
    });
    return all;
  }();
  return pairs;
}

const std::vector<pair_name> &build_pairs() {
  static const std::vector<pair_name> names = [] {
    std::vector<pair_name> all;
    pair_list::all::for_each([&](auto p) { all.push_back({p.from_name, p.to_name}); });
    return all;
  }();
  return names;
}

const local_pair *find_local_pair(const std::string &from, const std::string &to) {
  for (const local_pair &p : local_pairs())
    if (from == p.from && to == p.to) return &p;
  return nullptr;
}

}  // namespace big5p_iconv
