// Every input of one and two bytes (256 + 65,536) through every loaded
// module, against the independent model: under each illegal-input policy and
// each combination of the restoration bits, for the UCS-2BE and UTF-8
// readers (every UCS-2 value; every UTF-8 sequence of two bytes and the
// start of every longer one) also under each non-identical policy, and as
// one-shot conversions.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/reliability/flag_words.h"
#include "tests/reliability/module_calls.h"
#include "tests/reliability/reference_model.h"

namespace {

using namespace big5p_reference;
using big5p_reliability::call_outcome;
using big5p_reliability::conversion_case;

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
  if (!got.failed && !want.failed && got.result != want.count)
    why += " returned " + std::to_string(got.result) + " instead of " + std::to_string(want.count) +
           ";";
  if (got.consumed != want.consumed)
    why += " consumed " + std::to_string(got.consumed) + " instead of " +
           std::to_string(want.consumed) + ";";
  if (got.written != want.written)
    why += " wrote [" + hex(got.written) + "] instead of [" + hex(want.written) + "];";
  return why;
}

class ExhaustiveInputs : public testing::TestWithParam<conversion_case> {};

// One handle per flag word, returned to its state after opening between
// inputs by a flushing reset, which must write exactly the held text.
TEST_P(ExhaustiveInputs, EveryShortInputMatchesTheModel) {
  const auto [d, flags] = GetParam();
  big5p_reliability::handle cd(flags, d);
  size_t mismatches = 0;
  for (const std::string &input : every_short_input()) {
    const expected_conversion model = expect(d, input, flags, false);
    const size_t room = input.size() * 12 + 16;
    const expected_call want = expect_call(model, input.size(), room);
    const call_outcome got = big5p_reliability::convert(cd, input, room);
    std::string why = difference(got, want);
    const call_outcome flushed = big5p_reliability::flush(cd, 16);
    const std::string held = want.holds ? model.held : "";
    if (flushed.failed || flushed.written != held)
      why += " flush wrote [" + hex(flushed.written) + "] instead of [" + hex(held) + "];";
    if (!why.empty() && ++mismatches <= 10) ADD_FAILURE() << "input [" << hex(input) << "]:" << why;
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Forward, ExhaustiveInputs,
                         testing::ValuesIn(big5p_reliability::forward_cases()),
                         big5p_reliability::case_name);
INSTANTIATE_TEST_SUITE_P(Reverse, ExhaustiveInputs,
                         testing::ValuesIn(big5p_reliability::reverse_cases()),
                         big5p_reliability::case_name);
INSTANTIATE_TEST_SUITE_P(
    Big5pUtf8, ExhaustiveInputs,
    testing::ValuesIn(big5p_reliability::forward_cases(direction::big5p_to_utf8)),
    big5p_reliability::case_name);
INSTANTIATE_TEST_SUITE_P(
    Utf8Big5p, ExhaustiveInputs,
    testing::ValuesIn(big5p_reliability::reverse_cases(direction::utf8_to_big5p)),
    big5p_reliability::case_name);

class ExhaustiveOneShot : public testing::TestWithParam<conversion_case> {};

TEST_P(ExhaustiveOneShot, EveryShortInputMatchesTheModel) {
  const auto [d, str_flags] = GetParam();
  // Bits a one-shot conversion drops must not matter.
  const uint32_t honoured = str_flags & (SKIP_NUL | REPLACE_CHARS);
  size_t mismatches = 0;
  for (const std::string &input : every_short_input()) {
    const size_t room = input.size() * 12 + 16;
    const expected_call want = expect_call(expect(d, input, honoured, true), input.size(), room);
    const call_outcome got =
        big5p_reliability::convert_one_shot(input, room, static_cast<int>(str_flags), d);
    const std::string why = difference(got, want);
    if (!why.empty() && ++mismatches <= 10) ADD_FAILURE() << "input [" << hex(input) << "]:" << why;
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(StrFlags, ExhaustiveOneShot,
                         testing::ValuesIn(big5p_reliability::one_shot_cases()),
                         big5p_reliability::case_name);

}  // namespace
