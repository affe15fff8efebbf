// Seeded random inputs for the property tests, in either direction's input
// encoding: texts rich in fragments of the IL--XX / NI--XX escapes mixed with
// ordinary, illegal and unwritable characters, and the inputs of the two
// lossless round trips.
#ifndef TESTS_PROPERTIES_FRAGMENTS_H
#define TESTS_PROPERTIES_FRAGMENTS_H

#include <cstddef>
#include <functional>
#include <random>
#include <string>

#include "tests/reliability/reference_model.h"

namespace big5p_properties {

using big5p_reference::direction;

// fragments pieces in the input encoding of module d: escapes whole and cut
// short, their letters and digits, characters of one to four bytes, illegal
// input, NULs, and characters BIG5+ cannot write; for the UCS-2BE and UTF-8
// sides rarely a lone byte (in UCS-2BE it shifts the code units after it).
std::string escape_rich_input(direction d, std::mt19937 &rng, size_t fragments);

// An even-length UCS-2BE string of about units code units (any value:
// writable, unwritable, U+FFFD, surrogates, FFFE/FFFF) without the texts
// IL-- and NI-- in it.
std::string ucs2be_round_trip_input(std::mt19937 &rng, size_t units);

// A string of about size bytes, UTF-8 or not (characters of one to four
// bytes, BIG5+ can write them or not, ill-formed sequences and any bytes),
// that does not end inside a character (a proper prefix of a well-formed
// sequence) and has no IL--/NI-- text.
std::string utf8_round_trip_input(std::mt19937 &rng, size_t size);

// A BIG5+ string of about chars characters that ends on a whole character,
// has no IL--/NI-- text and uses only codes whose character's code is itself
// (no U+FFFD cells, no second codes), with illegal bytes and pairs between.
std::string big5p_round_trip_input(std::mt19937 &rng, size_t chars);

// Piece sizes (0 to max_piece bytes) and output rooms (0 to max_room bytes),
// drawn from rng, for convert_stream.
std::function<size_t()> random_sizes(std::mt19937 &rng, size_t max);

}  // namespace big5p_properties

#endif
