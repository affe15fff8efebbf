// What the list of pairs (the generated big5p_pairs.h, from the
// big5p_add_pair lines of modules/CMakeLists.txt) says of each pair: its
// codec records, the pair bound as its module binds it (run kernel
// included) and without its kernel (the plain loop), and the facts that
// follow from the two codecs' facts (encodings/codec_facts.h).
#ifndef MODULES_PAIR_FACTS_H
#define MODULES_PAIR_FACTS_H

#include <cstddef>
#include <type_traits>

#include "encodings/codec_facts.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"

template <codec_with_facts From, codec_with_facts To, typename Run = generic_iconv_no_run>
struct pair_facts {
  using from_codec = From;
  using to_codec = To;
  using run_kernel = Run;
  // The pair as its module binds it, and its plain loop.
  using pair = generic_iconv_pair<From, To, Run>;
  using plain_pair = generic_iconv_pair<From, To>;
  static constexpr bool has_run = !std::is_same_v<Run, generic_iconv_no_run>;

  static constexpr const char *from_name = From::name;
  static constexpr const char *to_name = To::name;

  // Whether to_enc writes every character from_enc reads: where it does, no
  // character is non-identical.
  static constexpr bool target_writes_every_character =
      repertoire_covers(To::repertoire, From::repertoire);

  // How long a piece of input may end up, at most, per input byte: a
  // character (at least From::min_char_bytes) gives at most
  // GENERIC_ICONV_MAX_TO_INCS characters of the target (a replacement or a
  // substitute), and each illegal byte a hexadecimal string of
  // GENERIC_ICONV_HEX_STRING_LEN ASCII characters. Not tight; add
  // max_mark_bytes once per handle.
  static constexpr std::size_t max_output_per_input_byte = [] {
    const std::size_t per_char =
        (GENERIC_ICONV_MAX_TO_INCS * To::max_char_bytes + From::min_char_bytes - 1) /
        From::min_char_bytes;
    const std::size_t per_illegal_byte = GENERIC_ICONV_HEX_STRING_LEN * To::ascii_bytes;
    return per_char > per_illegal_byte ? per_char : per_illegal_byte;
  }();
  static constexpr std::size_t max_mark_bytes = To::mark_bytes;

  // A bound on what converting in_len bytes on a new handle writes, flush
  // included.
  static constexpr std::size_t max_output(std::size_t in_len) {
    return max_mark_bytes + in_len * max_output_per_input_byte;
  }
};

// Runs f(P{}) for each pair type P of the list.
template <typename... Pairs>
struct pair_type_list {
  static constexpr std::size_t size = sizeof...(Pairs);
  template <typename F>
  static constexpr void for_each(F &&f) {
    (f(Pairs{}), ...);
  }
};

#endif
