// The illegal-input policies: which flag decides, what stands in for the
// illegal sequence, and that the stand-in is written whole or not at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "tests/engine/single_call_case.h"

namespace engine_test {
namespace {

const int DISCARD = static_cast<int>(ILLEGAL_DISCARD);
const int CHARS = static_cast<int>(ILLEGAL_REPLACE_CHARS);
const int HEX = static_cast<int>(ILLEGAL_REPLACE_HEX);

// When several policies are set, discard wins over the replacement character, which wins over the
// hex string. A4 0A counts as one illegal sequence of two bytes, so it gives one 3F but two hex
// strings. A hex string is 6 characters or 12 bytes: 80 needs room 12, A4 0A needs 24, and in
// HexAfterCharacter room 13 less 2 for 41 leaves 11, one short. Discarding needs no room, yet a
// call whose output is already full stops with E2BIG before the illegal byte, while
// DiscardEverything succeeds because nothing has been written.
std::vector<single_call_case> policy_cases() {
  return {
      {"NoPolicy", 0, H("41 80 42"), 32, EILSEQ, H("00 41"), 1},
      {"Discard", DISCARD, H("41 80 42"), 32, 0, H("00 41 00 42"), 3},
      {"ReplaceChars", CHARS, H("41 80 42"), 32, 0, H("00 41 00 3F 00 42"), 3},
      {"ReplaceHex", HEX, H("41 80 42"), 32, 0, H("00 41") + T("IL--80") + H("00 42"), 3},
      {"AllThreeDiscard", DISCARD | CHARS | HEX, H("41 80 42"), 32, 0, H("00 41 00 42"), 3},
      {"CharsBeforeHex", CHARS | HEX, H("41 80 42"), 32, 0, H("00 41 00 3F 00 42"), 3},
      {"DiscardBeforeChars", DISCARD | CHARS, H("80"), 32, 0, "", 1},
      {"NonIdDiscardIsNoPolicy", static_cast<int>(NON_ID_DISCARD), H("80"), 32, EILSEQ, "", 0},
      {"HexUpperCaseDigits", HEX, H("FF"), 32, 0, T("IL--FF"), 1},
      {"HexBothBytesOfSequence", HEX, H("A4 0A"), 32, 0, T("IL--A4IL--0A"), 2},
      {"DiscardBothBytesOfSequence", DISCARD, H("A4 0A 41"), 32, 0, H("00 41"), 3},
      {"OneReplacementPerSequence", CHARS, H("A4 0A"), 32, 0, H("00 3F"), 2},
      {"HexLowDigits", HEX, H("A4 00"), 32, 0, T("IL--A4IL--00"), 2},
      {"HexOneRoomShort", HEX, H("80"), 11, E2BIG, "", 0},
      {"HexExactRoom", HEX, H("80"), 12, 0, T("IL--80"), 1},
      {"HexAfterCharacter", HEX, H("41 80"), 13, E2BIG, H("00 41"), 1},
      {"HexPairOneRoomShort", HEX, H("A4 0A"), 23, E2BIG, "", 0},
      {"HexPairExactRoom", HEX, H("A4 0A"), 24, 0, T("IL--A4IL--0A"), 2},
      {"ReplaceCharsNoRoom", CHARS, H("41 80"), 3, E2BIG, H("00 41"), 1},
      {"DiscardStopsWhenOutputFull", DISCARD, H("41 80"), 2, E2BIG, H("00 41"), 1},
      {"DiscardEverything", DISCARD, H("80 FF 80"), 2, 0, "", 3},
      {"PoliciesLeaveIncompleteEndAlone", DISCARD | CHARS | HEX, H("41 A4"), 32, EINVAL, H("00 41"),
       1},
      {"HexOfTextLikeBytes", HEX, H("49 4C 80"), 32, 0, T("ILIL--80"), 3},
  };
}

class PolicyCase : public testing::TestWithParam<std::tuple<side, single_call_case>> {};

TEST_P(PolicyCase, Converts) {
  run_single_call(entry(std::get<0>(GetParam())), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Policy, PolicyCase,
                         testing::Combine(testing::ValuesIn(both_sides),
                                          testing::ValuesIn(policy_cases())),
                         case_name<single_call_case>);

class PolicyCall : public testing::TestWithParam<side> {
 protected:
  const entry_points &ep() const { return entry(GetParam()); }
};

// After E2BIG the sequence is read again and its replacement made afresh.
TEST_P(PolicyCall, ReplacementRetriedWithMoreRoom) {
  handle h(ep(), HEX);
  const std::string input = H("41 A4 0A 42");
  // Of the 20 bytes of room, 41 takes 2, and the remaining 18 cannot hold the 24 bytes that
  // replace A4 0A. One whole hex string would fit, but none of it may be written, so only 41
  // counts as consumed.
  const auto first = big5p_test::convert(ep(), h.cd(), input, 20);
  ASSERT_EQ(first.error, E2BIG);
  ASSERT_EQ(first.consumed, 1u);
  // The second call starts at A4, as a caller would after E2BIG. Its room of 26 is exactly 24 for
  // the replacement and 2 for 42.
  const auto second = big5p_test::convert(ep(), h.cd(), input.substr(1), 26);
  EXPECT_EQ(second.result, 0u);
  // Joining both outputs shows a replacement that was lost, cut short or written twice across the
  // two calls.
  EXPECT_EQ(big5p_test::to_hex(first.written + second.written),
            big5p_test::to_hex(H("00 41") + T("IL--A4IL--0A") + H("00 42")));
}

// The flags are read afresh for every illegal sequence.
TEST_P(PolicyCall, ChangedFlagsGovernTheNextCall) {
  handle h(ep(), 0);
  const std::string input = H("41 80 42 80");
  // Without a policy the call stops at the first 80 with only 41 consumed, so the illegal byte is
  // still to be read.
  const auto first = big5p_test::convert(ep(), h.cd(), input, 32);
  ASSERT_EQ(first.error, EILSEQ);
  int flags = CHARS;
  ASSERT_EQ(ep().iconvctl(h.cd(), CTL_SET_FLAGS, &flags), 0);
  // The rest of the input begins with that same 80. Under the new flags it becomes 3F, as does the
  // last 80, although the handle was opened with no policy and has already failed on this byte.
  const auto second = big5p_test::convert(ep(), h.cd(), input.substr(first.consumed), 32);
  EXPECT_EQ(second.result, 0u);
  EXPECT_EQ(big5p_test::to_hex(first.written + second.written), "00 41 00 3F 00 42 00 3F");
}

INSTANTIATE_TEST_SUITE_P(Policy, PolicyCall, testing::ValuesIn(both_sides), side_param_name);

}  // namespace
}  // namespace engine_test
