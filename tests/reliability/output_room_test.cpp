// Every output room from 0 to the full size of the output, for mixed inputs
// through every module under every policy and restoration combination and as
// one-shot conversions: a call that runs out of room stops with E2BIG after the last
// whole character, having written exactly the output of the characters it
// consumed, a prefix of the full output; and a caller who goes on from there
// ends with the full output.
#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/reliability/flag_words.h"
#include "tests/reliability/module_calls.h"
#include "tests/reliability/reference_model.h"

namespace {

using namespace big5p_reference;
using big5p_reliability::call_outcome;
using big5p_reliability::conversion_case;

using big5p_test::from_hex;

// Inputs whose characters have outputs of different sizes: ASCII and NUL (2
// bytes), pairs from the Big5 area and the extension (2), illegal single
// bytes and illegal pairs (0, 2, 12 or 24 bytes by policy), restored strings
// (1 byte), text held at the end, an incomplete final character, long runs
// of ASCII between them.
std::string join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string &part : parts) out.append(part);
  return out;
}

const std::vector<std::string> &forward_inputs() {
  static const std::vector<std::string> inputs = {
      join({"A", from_hex("A440 8140 00 817F FEFE C8FE 8480"), "z"}),
      from_hex("41 80 42 A40A FF 43 A4FF 8E40"),
      join({"xIL--41yNI--4aIL--4GIIL--414", from_hex("80"), "IL-"}),
      from_hex("A4A4 A4E5 A140 80 A1B1 A244 FF C6A1 C77B F9FE A3E1 00 A4"),
      join({"N", from_hex("A440"), "NI--FF", from_hex("A400"), "NI-"}),
      join({"xIL-", from_hex("A4")}),
      // Runs long enough for the module to convert them in blocks.
      join({"The quick brown fox jumps over the lazy dog", from_hex("A440 A4A4 8140"),
            "0123456789abcdefghij", from_hex("00"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ", from_hex("80"),
            "0123456789ABCDEF"}),
  };
  return inputs;
}

// The same for the UCS-2BE reader: characters of one and two BIG5+ bytes,
// the second codes' code points, characters BIG5+ cannot write (with and
// without a substitute, U+FFFD and U+FEFF among them), surrogates and the two
// non-characters, restored and held strings, an odd byte at the end.
const std::vector<std::string> &reverse_inputs() {
  static const std::vector<std::string> inputs = {
      join({ucs2be("A"), from_hex("4E00 2554 5341 0000 00E9 F900 2F00 FFFD 8C48"), ucs2be("z")}),
      join({ucs2be("A"), from_hex("D800 DFFF FFFE FFFF FEFF 00A0 2126 3000")}),
      join({ucs2be("xIL--41yNI--4aIL--4GIIL--414"), from_hex("D800"), ucs2be("IL-")}),
      join({ucs2be("N"), from_hex("00E9"), ucs2be("NI--FF"), from_hex("0100 AC00"), ucs2be("NI-")}),
      join({ucs2be("xIL-"), from_hex("00")}),
      join({ucs2be("The quick brown fox jumps over the lazy dog"), from_hex("4E00 4E01 00E9"),
            ucs2be("0123456789abcdefghij"), from_hex("0000"), ucs2be("ABCDEFGHIJKLMNOPQRSTUVWX"),
            from_hex("DC00"), ucs2be("0123456789ABCDEF"), from_hex("41")}),
  };
  return inputs;
}

// The same for the UTF-8 reader: characters of one to four UTF-8 bytes,
// written in one or two BIG5+ bytes or not at all (with and without a
// substitute, beyond the BMP too), ill-formed sequences of one to three
// bytes, restored and held strings, a character cut short at the end.
const std::vector<std::string> &utf8_inputs() {
  static const std::vector<std::string> inputs = {
      join({"A", utf8(0x4E00), utf8(0x2554), utf8(0x5341), std::string(1, '\0'), utf8(0xE9),
            utf8(0xF900), utf8(0x2F00), utf8(0xFFFD), utf8(0x1F600), utf8(0x2F800), "z"}),
      join({"A", from_hex("C0 80 E4 B8 41 ED A0 80 F4 90 80 80 F0 9F 98 42 FF"), utf8(0xFEFF),
            utf8(0xFFFE), utf8(0x00A0), utf8(0x1D400)}),
      join({"xIL--41yNI--4aIL--4GIIL--414", from_hex("80"), "IL-"}),
      join({"N", utf8(0xE9), "NI--FF", utf8(0x1F600), utf8(0xAC00), "NI-"}),
      join({"xIL-", from_hex("E4 B8")}),
      join({"The quick brown fox jumps over the lazy dog", utf8(0x4E00), utf8(0x4E01), utf8(0xE9),
            "0123456789abcdefghij", from_hex("00"), "ABCDEFGHIJKLMNOPQRSTUVWX", from_hex("E4 41"),
            "0123456789ABCDEF", from_hex("F0 9F")}),
  };
  return inputs;
}

const std::vector<std::string> &mixed_inputs(direction d) {
  if (d == direction::utf8_to_big5p) return utf8_inputs();
  return reads_big5p(d) ? forward_inputs() : reverse_inputs();
}

size_t full_size(const expected_conversion &model) {
  size_t size = 0;
  for (const step &s : model.steps) size += s.out.size();
  return size;
}

std::string describe(const call_outcome &got) {
  return (got.failed ? "-1 errno " + std::to_string(got.error) : std::to_string(got.result)) +
         ", consumed " + std::to_string(got.consumed) + ", wrote [" + hex(got.written) + "]";
}

std::string describe(const expected_call &want) {
  return (want.failed ? "-1 errno " + std::to_string(want.error) : std::to_string(want.count)) +
         ", consumed " + std::to_string(want.consumed) + ", wrote [" + hex(want.written) + "]";
}

bool same(const call_outcome &got, const expected_call &want) {
  return got.failed == want.failed && got.error == want.error && got.consumed == want.consumed &&
         got.written == want.written && (got.failed || got.result == want.count);
}

class EveryRoom : public testing::TestWithParam<conversion_case> {};

TEST_P(EveryRoom, OneCallStopsAfterTheLastWholeCharacter) {
  const auto [d, flags] = GetParam();
  big5p_reliability::handle cd(flags, d);
  for (const std::string &input : mixed_inputs(d)) {
    const expected_conversion model = expect(d, input, flags, false);
    const std::string full = full_output(model);
    for (size_t room = 0; room <= full_size(model) + 1; ++room) {
      const expected_call want = expect_call(model, input.size(), room);
      const call_outcome got = big5p_reliability::convert(cd, input, room);
      ASSERT_TRUE(same(got, want)) << "input [" << hex(input) << "] room " << room << ": got "
                                   << describe(got) << ", want " << describe(want);
      ASSERT_EQ(full.compare(0, got.written.size(), got.written), 0);
      big5p_reliability::flush(cd, 16);
    }
  }
}

// A caller that keeps the room it has, or doubles it when no character fits,
// and goes on from where the call stopped, gets the full output.
TEST_P(EveryRoom, GoingOnAfterE2bigGivesTheFullOutput) {
  const auto [d, flags] = GetParam();
  for (const std::string &input : mixed_inputs(d)) {
    const expected_conversion model = expect(d, input, flags, false);
    const expected_call whole = expect_call(model, input.size(), input.size() * 12 + 16);
    for (size_t first_room = 1; first_room <= 26; ++first_room) {
      big5p_reliability::handle cd(flags, d);
      std::string output;
      size_t consumed = 0;
      size_t room = first_room;
      call_outcome got{};
      for (;;) {
        got = big5p_reliability::convert(cd, input.substr(consumed), room);
        output += got.written;
        consumed += got.consumed;
        if (!got.failed || got.error != E2BIG) break;
        if (got.consumed == 0) room *= 2;
      }
      output += big5p_reliability::flush(cd, 16).written;
      EXPECT_EQ(hex(output), hex(full_output(model)))
          << "input [" << hex(input) << "] first room " << first_room;
      EXPECT_EQ(consumed, whole.consumed);
      EXPECT_EQ(got.error, whole.error);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forward, EveryRoom, testing::ValuesIn(big5p_reliability::forward_cases()),
                         big5p_reliability::case_name);
INSTANTIATE_TEST_SUITE_P(Reverse, EveryRoom, testing::ValuesIn(big5p_reliability::reverse_cases()),
                         big5p_reliability::case_name);
INSTANTIATE_TEST_SUITE_P(
    Big5pUtf8, EveryRoom,
    testing::ValuesIn(big5p_reliability::forward_cases(direction::big5p_to_utf8)),
    big5p_reliability::case_name);
INSTANTIATE_TEST_SUITE_P(
    Utf8Big5p, EveryRoom,
    testing::ValuesIn(big5p_reliability::reverse_cases(direction::utf8_to_big5p)),
    big5p_reliability::case_name);

class EveryRoomOneShot : public testing::TestWithParam<conversion_case> {};

TEST_P(EveryRoomOneShot, StopsAfterTheLastWholeCharacter) {
  const auto [d, flags] = GetParam();
  const uint32_t honoured = flags & (SKIP_NUL | REPLACE_CHARS);
  for (const std::string &input : mixed_inputs(d)) {
    const expected_conversion model = expect(d, input, honoured, true);
    for (size_t room = 0; room <= full_size(model) + 1; ++room) {
      const expected_call want = expect_call(model, input.size(), room);
      const call_outcome got =
          big5p_reliability::convert_one_shot(input, room, static_cast<int>(flags), d);
      ASSERT_TRUE(same(got, want)) << "input [" << hex(input) << "] room " << room << ": got "
                                   << describe(got) << ", want " << describe(want);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StrFlags, EveryRoomOneShot,
                         testing::ValuesIn(big5p_reliability::one_shot_cases()),
                         big5p_reliability::case_name);

}  // namespace
