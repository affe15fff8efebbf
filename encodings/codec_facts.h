// What a codec record (encodings/*_ops.h) says of its encoding beside its
// operations, for whatever handles text of a pair without converting it (the
// converter sizing its buffers and cutting input at whole characters, tests
// and fuzz targets bounding their output):
//
//   static constexpr const char *name;            // as modules are named
//   static constexpr codec_repertoire repertoire; // the characters it carries
//   static constexpr unsigned min_char_bytes;     // fewest bytes one character is read from
//   static constexpr unsigned max_char_bytes;     // most bytes one character is written as
//   static constexpr unsigned ascii_bytes;        // bytes of one ASCII character written
//   static constexpr unsigned mark_bytes;         // its byte-order mark, 0 for none: the order
//                                                 // is then per handle (read at the start of
//                                                 // its input, written before its text)
//   static constexpr whole_characters_fn whole_characters;  // or nullptr
#ifndef ENCODINGS_CODEC_FACTS_H
#define ENCODINGS_CODEC_FACTS_H

#include <concepts>
#include <cstddef>

// The characters an encoding carries, each set inside the next: BIG5+'s
// characters (all of them in the BMP, none a surrogate), the BMP without
// surrogates and without U+FFFE/U+FFFF (UCS-2), every Unicode scalar value.
enum class codec_repertoire { big5p, ucs2, unicode };

// Whether an encoding of repertoire to writes every character one of from
// reads.
constexpr bool repertoire_covers(codec_repertoire to, codec_repertoire from) {
  return static_cast<int>(to) >= static_cast<int>(from);
}

// The length of the longest start of [in, in + len) (which starts at a
// character) that does not end inside a character, told from its end. A
// codec whose text cannot be read backwards (BIG5+, whose trail bytes can
// lead) has none.
using whole_characters_fn = std::size_t (*)(const unsigned char *in, std::size_t len);

template <typename C>
concept codec_with_facts = requires {
  { C::name } -> std::convertible_to<const char *>;
  { C::repertoire } -> std::convertible_to<codec_repertoire>;
  { C::min_char_bytes } -> std::convertible_to<unsigned>;
  { C::max_char_bytes } -> std::convertible_to<unsigned>;
  { C::ascii_bytes } -> std::convertible_to<unsigned>;
  { C::mark_bytes } -> std::convertible_to<unsigned>;
  { C::whole_characters } -> std::convertible_to<whole_characters_fn>;
};

// Whole characters of an encoding of fixed-size units: the length rounded
// down to a multiple of Unit.
template <std::size_t Unit>
constexpr std::size_t whole_units(const unsigned char *, std::size_t len) {
  return len - len % Unit;
}

// The facts, but the name, of an encoding of Unit-byte code units whose
// ASCII characters are one unit each.
template <codec_repertoire Repertoire, unsigned Unit, unsigned MaxCharBytes, unsigned MarkBytes,
          whole_characters_fn WholeCharacters>
struct unit_form_facts {
  static constexpr codec_repertoire repertoire = Repertoire;
  static constexpr unsigned min_char_bytes = Unit;
  static constexpr unsigned max_char_bytes = MaxCharBytes;
  static constexpr unsigned ascii_bytes = Unit;
  static constexpr unsigned mark_bytes = MarkBytes;
  static constexpr whole_characters_fn whole_characters = WholeCharacters;
};

#endif
