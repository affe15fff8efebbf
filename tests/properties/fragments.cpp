/*
 * Builds random byte strings for the converters by drawing pieces from pools, with a draw from 0
 * to 99 choosing the pool each time. The randomness comes from the caller's generator, so the
 * inputs depend on its seed and on the order of calls. The round-trip builders pass each piece
 * through a filter that takes it off again if an escape prefix appears, while the escape-rich
 * builder appends freely. Pools computed from the reference model are built on first use and kept
 * for later calls.
 */
#include "tests/properties/fragments.h"

#include <cstdint>
#include <vector>

namespace big5p_properties {

namespace {

using big5p_test::from_hex;
using big5p_test::ucs2be;

// n must be at least 1, because n - 1 wraps round for 0; pick therefore needs a pool that is not
// empty.
size_t below(std::mt19937 &rng, size_t n) {
  return std::uniform_int_distribution<size_t>(0, n - 1)(rng);
}

template <typename T>
const T &pick(std::mt19937 &rng, const std::vector<T> &items) {
  return items[below(rng, items.size())];
}

// Escapes whole and cut short, and the characters they are made of.
const std::vector<std::string> ESCAPE_TEXT = {
    "IL--4a", "NI--FF",  "IL--41", "NI--0e", "IL--",  "NI--",   "IL-",    "NI-", "IL",
    "NI",     "I",       "N",      "L",      "-",     "--",     "4",      "a",   "G",
    "F0",     "IIL--41", "NNI--7", "IL--0",  "NI--f", "IL--4G", "il--41", " ",   "x",
};

// High byte first, so 0x4E00 gives 4E 00; bits above the low sixteen are lost.
std::string two_bytes(uint32_t v) {
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

std::string encode_ascii(direction d, const std::string &text) {
  return d == direction::reverse ? ucs2be(text) : text;
}

// UTF-8 of ordinary and unwritable characters (beyond the BMP too, with and
// without a substitute), NUL, and ill-formed sequences and parts of
// well-formed ones.
const std::vector<std::string> &utf8_pieces() {
  using big5p_reference::utf8;
  static const std::vector<std::string> pieces = {
      utf8(0x4E00),     utf8(0x2554),   utf8(0x5341),     utf8(0x00E9),     utf8(0xF900),
      utf8(0x2F00),     utf8(0xFFFD),   utf8(0xFFFE),     utf8(0xFEFF),     utf8(0x1F600),
      utf8(0x2F800),    utf8(0x1D400),  utf8(0x00A0),     from_hex("00"),   from_hex("C0"),
      from_hex("80"),   from_hex("BF"), from_hex("E4B8"), from_hex("EDA0"), from_hex("F09F98"),
      from_hex("F490"), from_hex("FF"), from_hex("E0"),
  };
  return pieces;
}

// Characters of the input encoding other than escape text.
const std::vector<std::string> &other_pieces(direction d) {
  static const std::vector<std::string> forward = {
      from_hex("A440"), from_hex("8140"), from_hex("817F"), from_hex("C8FE"), from_hex("80"),
      from_hex("FF"),   from_hex("A40A"), from_hex("A449"), from_hex("00"),   from_hex("A4"),
  };
  static const std::vector<std::string> reverse = {
      from_hex("4E00"), from_hex("2554"), from_hex("5341"), from_hex("00E9"), from_hex("F900"),
      from_hex("2F00"), from_hex("FFFD"), from_hex("D800"), from_hex("DFFF"), from_hex("FFFE"),
      from_hex("FEFF"), from_hex("0000"), from_hex("0049"), from_hex("4900"),
  };
  if (d == direction::utf8_to_big5p) return utf8_pieces();
  return d == direction::reverse ? reverse : forward;
}

// Appends piece unless that makes the text il or ni appear.
void append_without(std::string *out, const std::string &piece, const std::string &il,
                    const std::string &ni) {
  // Starting il.size() bytes before the old end catches a match that straddles the join without
  // searching the whole text again. With il "IL--" and out "xxIL-", the search starts at 1, and a
  // piece "-" completes the match at 2 and is taken off.
  const size_t from = out->size() > il.size() ? out->size() - il.size() : 0;
  *out += piece;
  if (out->find(il, from) != std::string::npos || out->find(ni, from) != std::string::npos)
    out->resize(out->size() - piece.size());
}

}  // namespace

std::string escape_rich_input(direction d, std::mt19937 &rng, size_t fragments) {
  std::string out;
  for (size_t i = 0; i < fragments; ++i) {
    const size_t kind = below(rng, 100);
    if (kind < 60) {
      out += encode_ascii(d, pick(rng, ESCAPE_TEXT));
    } else if (kind < 97 || big5p_reference::reads_big5p(d)) {
      out += pick(rng, other_pieces(d));
    } else {
      out += static_cast<char>(below(rng, 256));  // a lone byte
    }
  }
  return out;
}

std::string ucs2be_round_trip_input(std::mt19937 &rng, size_t units) {
  static const std::vector<uint32_t> writable = big5p_reference::writable_code_points();
  static const std::string il = ucs2be("IL--"), ni = ucs2be("NI--");
  std::string out;
  // Pieces that hold a whole IL-- or NI-- are dropped every time, so a round may add nothing and
  // the loop counts bytes instead of rounds. Each piece has an even length, which keeps the result
  // even, and the last can carry it past the target.
  while (out.size() < 2 * units) {
    const size_t kind = below(rng, 100);
    std::string piece;
    if (kind < 45) {
      piece = ucs2be(pick(rng, ESCAPE_TEXT));
    } else if (kind < 65) {
      piece = two_bytes(pick(rng, writable));
    } else if (kind < 80) {
      piece = pick(rng, other_pieces(direction::reverse));
    } else {
      piece = two_bytes(static_cast<uint32_t>(below(rng, 0x10000)));
    }
    // The search goes by bytes, so a match at an odd offset, across code units, drops the piece as
    // well.
    append_without(&out, piece, il, ni);
  }
  return out;
}

std::string utf8_round_trip_input(std::mt19937 &rng, size_t size) {
  static const std::vector<uint32_t> writable = big5p_reference::writable_code_points();
  std::string out;
  while (out.size() < size) {
    const size_t kind = below(rng, 100);
    std::string piece;
    if (kind < 40) {
      piece = pick(rng, ESCAPE_TEXT);
    } else if (kind < 65) {
      piece = big5p_reference::utf8(pick(rng, writable));
    } else if (kind < 85) {
      piece = pick(rng, utf8_pieces());
    } else {
      piece = std::string(1, static_cast<char>(below(rng, 256)));
    }
    append_without(&out, piece, "IL--", "NI--");
  }
  // Cuts off a character begun at the very end, until none is: the cut can
  // make one of the bytes before it such a beginning ("CB EF E4").
  for (bool cut = true; cut;) {
    // Each pass reads again from the start, since a cut changes what the bytes before it mean. "CB
    // EF E4" loses E4, then EF, then CB, and a fourth pass over the empty string ends the loop.
    cut = false;
    for (size_t pos = 0; pos < out.size() && !cut;) {
      size_t subpart = 0;
      const size_t len = big5p_reference::utf8_sequence(out, pos, &subpart, &cut);
      if (cut) out.resize(pos);
      pos += len != 0 ? len : subpart;
    }
  }
  return out;
}

std::string big5p_round_trip_input(std::mt19937 &rng, size_t chars) {
  static const std::vector<uint32_t> codes = [] {
    std::vector<uint32_t> own;
    for (uint32_t lead = 0x81; lead <= 0xFE; ++lead)
      for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
        const uint32_t code = lead << 8 | trail;
        // Going to the character and back keeps a code only if it is the one the character is
        // written with.
        if (big5p_reference::big5p_code_of(big5p_reference::code_point_of(code)) == code)
          own.push_back(code);
      }
    return own;
  }();
  std::string out;
  // A dropped piece still uses up its round, so the result can hold fewer than chars pieces.
  for (size_t i = 0; i < chars; ++i) {
    const size_t kind = below(rng, 100);
    std::string piece;
    if (kind < 45) {
      piece = pick(rng, ESCAPE_TEXT);
    } else if (kind < 75) {
      piece = two_bytes(pick(rng, codes));
    } else if (kind < 85) {
      // Both values lie outside the lead range 81-FE, so neither takes the first byte of the next
      // piece as its trail.
      piece = std::string(1, static_cast<char>(below(rng, 2) ? 0x80 : 0xFF));
    } else if (kind < 95) {
      // A lead byte and one that cannot follow it: 00-3F or FF.
      const size_t second = below(rng, 65);
      piece = {static_cast<char>(0x81 + below(rng, 0x7E)),
               static_cast<char>(second == 64 ? 0xFF : second)};
    } else {
      piece = std::string(1, static_cast<char>(below(rng, 0x80)));
    }
    append_without(&out, piece, "IL--", "NI--");
  }
  return out;
}

std::function<size_t()> random_sizes(std::mt19937 &rng, size_t max) {
  // The function keeps a reference to rng, which must outlive it, and each call advances the
  // caller's sequence. The + 1 makes max itself a possible size.
  return [&rng, max] { return below(rng, max + 1); };
}

}  // namespace big5p_properties
