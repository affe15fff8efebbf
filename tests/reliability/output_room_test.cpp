// Every output room from 0 to the full size of the output, for mixed inputs
// under every policy and restoration combination and as one-shot
// conversions: a call that runs out of room stops with E2BIG after the last
// whole character, having written exactly the output of the characters it
// consumed, a prefix of the full output; and a caller who goes on from there
// ends with the full output.
#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/reliability/module_calls.h"
#include "tests/reliability/reference_model.h"

namespace {

using namespace big5p_reference;
using big5p_reliability::call_outcome;

std::string bytes(const std::string &hex_text) {
  std::string out;
  for (size_t i = 0; i + 1 < hex_text.size();) {
    if (hex_text[i] == ' ') {
      ++i;
      continue;
    }
    out += static_cast<char>(std::stoi(hex_text.substr(i, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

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

const std::vector<std::string> &mixed_inputs() {
  static const std::vector<std::string> inputs = {
      join({"A", bytes("A440 8140 00 817F FEFE C8FE 8480"), "z"}),
      bytes("41 80 42 A40A FF 43 A4FF 8E40"),
      join({"xIL--41yNI--4aIL--4GIIL--414", bytes("80"), "IL-"}),
      bytes("A4A4 A4E5 A140 80 A1B1 A244 FF C6A1 C77B F9FE A3E1 00 A4"),
      join({"N", bytes("A440"), "NI--FF", bytes("A400"), "NI-"}),
      // Runs long enough for the module to convert them in blocks.
      join({"The quick brown fox jumps over the lazy dog", bytes("A440 A4A4 8140"),
            "0123456789abcdefghij", bytes("00"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ", bytes("80"),
            "0123456789ABCDEF"}),
  };
  return inputs;
}

size_t full_size(const expected_conversion &model) {
  size_t size = 0;
  for (const step &s : model.steps) size += s.out.size();
  return size;
}

std::string all_output(const expected_conversion &model) {
  std::string out;
  for (const step &s : model.steps) out += s.out;
  return out;
}

std::string describe(const call_outcome &got) {
  return (got.failed ? "-1 errno " + std::to_string(got.error) : std::string("0")) + ", consumed " +
         std::to_string(got.consumed) + ", wrote [" + hex(got.written) + "]";
}

std::string describe(const expected_call &want) {
  return (want.failed ? "-1 errno " + std::to_string(want.error) : std::string("0")) +
         ", consumed " + std::to_string(want.consumed) + ", wrote [" + hex(want.written) + "]";
}

bool same(const call_outcome &got, const expected_call &want) {
  return got.failed == want.failed && got.error == want.error && got.consumed == want.consumed &&
         got.written == want.written;
}

class EveryRoom : public testing::TestWithParam<uint32_t> {};

TEST_P(EveryRoom, OneCallStopsAfterTheLastWholeCharacter) {
  const uint32_t flags = GetParam();
  big5p_reliability::handle cd(flags);
  for (const std::string &input : mixed_inputs()) {
    const expected_conversion model = expect(input, flags, false);
    const std::string full = all_output(model);
    for (size_t room = 0; room <= full_size(model) + 1; ++room) {
      const expected_call want = expect_call(model, input.size(), room);
      const call_outcome got = big5p_reliability::convert(cd.get(), input, room);
      ASSERT_TRUE(same(got, want)) << "input [" << hex(input) << "] room " << room << ": got "
                                   << describe(got) << ", want " << describe(want);
      ASSERT_EQ(full.compare(0, got.written.size(), got.written), 0);
      big5p_reliability::flush(cd.get(), 16);
    }
  }
}

// A caller that keeps the room it has, or doubles it when no character fits,
// and goes on from where the call stopped, gets the full output.
TEST_P(EveryRoom, GoingOnAfterE2bigGivesTheFullOutput) {
  const uint32_t flags = GetParam();
  for (const std::string &input : mixed_inputs()) {
    const expected_conversion model = expect(input, flags, false);
    const expected_call whole = expect_call(model, input.size(), input.size() * 12 + 16);
    for (size_t first_room = 1; first_room <= 26; ++first_room) {
      big5p_reliability::handle cd(flags);
      std::string output;
      size_t consumed = 0;
      size_t room = first_room;
      call_outcome got{};
      for (;;) {
        got = big5p_reliability::convert(cd.get(), input.substr(consumed), room);
        output += got.written;
        consumed += got.consumed;
        if (!got.failed || got.error != E2BIG) break;
        if (got.consumed == 0) room *= 2;
      }
      output += big5p_reliability::flush(cd.get(), 16).written;
      EXPECT_EQ(hex(output), hex(whole.written + (whole.holds ? model.held : "")))
          << "input [" << hex(input) << "] first room " << first_room;
      EXPECT_EQ(consumed, whole.consumed);
      EXPECT_EQ(got.error, whole.error);
    }
  }
}

std::vector<uint32_t> handle_flag_words() {
  std::vector<uint32_t> words;
  for (uint32_t policy : {0u, DISCARD, REPLACE_CHARS, REPLACE_HEX})
    for (uint32_t restoration : {0u, RESTORE_IL, RESTORE_NI, RESTORE_IL | RESTORE_NI})
      words.push_back(policy | restoration);
  return words;
}

std::string flags_name(const testing::TestParamInfo<uint32_t> &param) {
  char name[16];
  std::snprintf(name, sizeof(name), "flags_%04X", param.param);
  return name;
}

INSTANTIATE_TEST_SUITE_P(PolicyAndRestoration, EveryRoom, testing::ValuesIn(handle_flag_words()),
                         flags_name);

class EveryRoomOneShot : public testing::TestWithParam<uint32_t> {};

TEST_P(EveryRoomOneShot, StopsAfterTheLastWholeCharacter) {
  const uint32_t flags = GetParam();
  for (const std::string &input : mixed_inputs()) {
    const expected_conversion model = expect(input, flags, true);
    for (size_t room = 0; room <= full_size(model) + 1; ++room) {
      const expected_call want = expect_call(model, input.size(), room);
      const call_outcome got =
          big5p_reliability::convert_one_shot(input, room, static_cast<int>(flags));
      ASSERT_TRUE(same(got, want)) << "input [" << hex(input) << "] room " << room << ": got "
                                   << describe(got) << ", want " << describe(want);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StrFlags, EveryRoomOneShot,
                         testing::Values(0u, SKIP_NUL, REPLACE_CHARS, SKIP_NUL | REPLACE_CHARS),
                         flags_name);

}  // namespace
