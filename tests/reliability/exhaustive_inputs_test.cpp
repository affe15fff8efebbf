// Every input of one and two bytes (256 + 65,536) through the loaded module,
// under each illegal-input policy and each combination of the restoration
// bits, and as one-shot conversions, against the independent model.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/reliability/module_calls.h"
#include "tests/reliability/reference_model.h"

namespace {

using namespace big5p_reference;
using big5p_reliability::call_outcome;

std::vector<std::string> every_short_input() {
  std::vector<std::string> inputs;
  inputs.reserve(256 + 65536);
  for (unsigned b = 0; b < 256; ++b) inputs.push_back(std::string(1, static_cast<char>(b)));
  for (unsigned b = 0; b < 65536; ++b)
    inputs.push_back(std::string{static_cast<char>(b >> 8), static_cast<char>(b & 0xFF)});
  return inputs;
}

// Describes how an outcome differs from the model, or returns "".
std::string difference(const call_outcome &got, const expected_call &want) {
  std::string why;
  if (got.failed != want.failed || (want.failed && got.error != want.error))
    why += " result " + std::string(got.failed ? "-1 errno " + std::to_string(got.error) : "0") +
           " instead of " + (want.failed ? "-1 errno " + std::to_string(want.error) : "0") + ";";
  if (got.consumed != want.consumed)
    why += " consumed " + std::to_string(got.consumed) + " instead of " +
           std::to_string(want.consumed) + ";";
  if (got.written != want.written)
    why += " wrote [" + hex(got.written) + "] instead of [" + hex(want.written) + "];";
  return why;
}

constexpr uint32_t POLICIES[] = {0, DISCARD, REPLACE_CHARS, REPLACE_HEX};
constexpr uint32_t RESTORATION[] = {0, RESTORE_IL, RESTORE_NI, RESTORE_IL | RESTORE_NI};

class ExhaustiveInputs : public testing::TestWithParam<uint32_t> {};

// One handle per flag word, returned to its state after opening between
// inputs by a flushing reset, which must write exactly the held text.
TEST_P(ExhaustiveInputs, EveryShortInputMatchesTheModel) {
  const uint32_t flags = GetParam();
  big5p_reliability::handle cd(flags);
  size_t mismatches = 0;
  for (const std::string &input : every_short_input()) {
    const expected_conversion model = expect(input, flags, false);
    const size_t room = input.size() * 12 + 16;
    const expected_call want = expect_call(model, input.size(), room);
    const call_outcome got = big5p_reliability::convert(cd.get(), input, room);
    std::string why = difference(got, want);
    const call_outcome flushed = big5p_reliability::flush(cd.get(), 16);
    const std::string held = want.holds ? model.held : "";
    if (flushed.failed || flushed.written != held)
      why += " flush wrote [" + hex(flushed.written) + "] instead of [" + hex(held) + "];";
    if (!why.empty() && ++mismatches <= 10) ADD_FAILURE() << "input [" << hex(input) << "]:" << why;
  }
  EXPECT_EQ(mismatches, 0u);
}

std::vector<uint32_t> handle_flag_words() {
  std::vector<uint32_t> words;
  for (uint32_t policy : POLICIES)
    for (uint32_t restoration : RESTORATION) words.push_back(policy | restoration);
  return words;
}

template <typename T>
std::string flags_name(const testing::TestParamInfo<T> &param) {
  char name[16];
  std::snprintf(name, sizeof(name), "flags_%04X", static_cast<unsigned>(param.param));
  return name;
}

INSTANTIATE_TEST_SUITE_P(PolicyAndRestoration, ExhaustiveInputs,
                         testing::ValuesIn(handle_flag_words()), flags_name<uint32_t>);

class ExhaustiveOneShot : public testing::TestWithParam<int> {};

TEST_P(ExhaustiveOneShot, EveryShortInputMatchesTheModel) {
  const int str_flags = GetParam();
  // Bits a one-shot conversion drops must not matter.
  const uint32_t honoured = static_cast<uint32_t>(str_flags) & (SKIP_NUL | REPLACE_CHARS);
  size_t mismatches = 0;
  for (const std::string &input : every_short_input()) {
    const size_t room = input.size() * 12 + 16;
    const expected_call want = expect_call(expect(input, honoured, true), input.size(), room);
    const call_outcome got = big5p_reliability::convert_one_shot(input, room, str_flags);
    const std::string why = difference(got, want);
    if (!why.empty() && ++mismatches <= 10) ADD_FAILURE() << "input [" << hex(input) << "]:" << why;
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(StrFlags, ExhaustiveOneShot,
                         testing::Values(0, 0x1, 0x2, 0x3, 0x100 | 0x200 | 0x400 | 0x2000, 0x2103),
                         flags_name<int>);

}  // namespace
