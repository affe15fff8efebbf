// Hex-string restoration: IL-- and NI-- strings with two digits become the
// byte they stand for; anything else stays text, character by character;
// strings split across calls are held in the handle, and where a call ends
// does not change what is found.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "tests/engine/script_case.h"

namespace engine_test {
namespace {

const int IL = static_cast<int>(ILLEGAL_RESTORE_HEX);
const int NI = static_cast<int>(NON_ID_RESTORE_HEX);

// One call with ample room on a fresh handle.
script one_call(const char *name, int flags, const std::string &input, int error,
                const std::string &written, size_t consumed, size_t held = 0) {
  return {name, flags, {convert_step(input, 64, error, written, consumed, held)}};
}

std::vector<script> restore_scripts() {
  return {
      one_call("Restores", IL, "IL--41", 0, H("41"), 6),
      one_call("LowerCaseDigit", IL, "IL--4a", 0, H("4A"), 6),
      one_call("HighByte", IL, "IL--FF", 0, H("FF"), 6),
      one_call("NonDigitIsText", IL, "IL--4G", 0, T("IL--4G"), 6),
      one_call("LowerCasePrefixIsText", IL, "il--41", 0, T("il--41"), 6),
      one_call("NiIsTextUnderIl", IL, "NI--41", 0, T("NI--41"), 6),
      one_call("NiRestores", NI, "NI--41", 0, H("41"), 6),
      one_call("IlIsTextUnderNi", NI, "IL--41", 0, T("IL--41"), 6),
      one_call("BothBits", IL | NI, "IL--41NI--42", 0, H("41 42"), 12),
      one_call("StringInsideFailedCandidate", IL, "IIL--41", 0, T("I") + H("41"), 7),
      one_call("NiInsideFailedCandidate", NI, "NNI--41", 0, T("N") + H("41"), 7),
      one_call("ThirdDigitIsText", IL, "IL--414", 0, H("41") + T("4"), 7),
      one_call("RestoredNulByte", IL, "IL--00", 0, H("00"), 6),
      one_call("WithoutBitsIsText", 0, "IL--41", 0, T("IL--41"), 6),
      one_call("PairEndsCandidate", IL, "IL--" + H("A4 40"), 0, T("IL--") + H("4E 00"), 6),
      one_call("IllegalEndsCandidate", IL, "IL-" + H("80"), EILSEQ, T("IL-"), 3),
      one_call("IllegalReplacedAfterCandidate", IL | static_cast<int>(ILLEGAL_REPLACE_HEX),
               "IL-" + H("80"), 0, T("IL-IL--80"), 4),
      one_call("HeldAtEnd", IL, "IL-", 0, "", 3, 3),
      one_call("RestoredThenHeld", IL, "IL--41IL", 0, H("41"), 8, 2),
      one_call("TextThenHeld", IL, "AB" + std::string("I"), 0, T("AB"), 3, 1),
      {"RestoredFillsOutput", IL, {convert_step("IL--41X", 1, E2BIG, H("41"), 6)}},
      {"SplitString",
       IL,
       {convert_step("IL-", 8, 0, "", 3, 3), convert_step("-41", 8, 0, H("41"), 3, 0)}},
      {"SplitAfterEveryCharacter",
       IL,
       {convert_step("I", 8, 0, "", 1, 1), convert_step("L", 8, 0, "", 1, 2),
        convert_step("-", 8, 0, "", 1, 3), convert_step("-", 8, 0, "", 1, 4),
        convert_step("4", 8, 0, "", 1, 5), convert_step("1", 8, 0, H("41"), 1, 0)}},
      {"SplitCandidateFails",
       IL,
       {convert_step("IL-", 8, 0, "", 3, 3), convert_step("X", 8, 0, T("IL-X"), 1, 0)}},
      {"SplitBeforeBadDigit",
       IL,
       {convert_step("IL--4", 16, 0, "", 5, 5), convert_step("G", 16, 0, T("IL--4G"), 1, 0)}},
      {"HeldCodesDoNotFit",
       IL,
       {convert_step("IL-", 8, 0, "", 3, 3), convert_step("X", 5, E2BIG, "", 0, 3),
        convert_step("X", 8, 0, T("IL-X"), 1, 0)}},
      {"HeldCodesFitCharacterDoesNot",
       IL,
       {convert_step("IL-", 8, 0, "", 3, 3), convert_step("X", 6, E2BIG, T("IL-"), 0, 0),
        convert_step("X", 2, 0, T("X"), 1, 0)}},
      {"HeldCodesThenIllegal",
       IL,
       {convert_step("IL-", 8, 0, "", 3, 3), convert_step(H("80"), 8, EILSEQ, T("IL-"), 0, 0)}},
      {"HeldCodesThenEmptyCall",
       IL,
       {convert_step("IL-", 8, 0, "", 3, 3), convert_step("", 8, 0, "", 0, 3),
        convert_step("-41", 8, 0, H("41"), 3, 0)}},
      // Where the input is cut does not change what is found: a failed
      // candidate of held codes gives as text only its first code and the
      // held codes after it that cannot begin a string, and matching starts
      // again at the next held code that can.
      {"HeldCodeBeforeString",
       IL,
       {convert_step("I", 8, 0, "", 1, 1), convert_step("IL--41", 8, 0, T("I") + H("41"), 6, 0)}},
      {"BoundaryInsideFailedCandidate",
       IL | NI,
       {convert_step("NI", 8, 0, "", 2, 2), convert_step("L--41", 16, 0, T("N") + H("41"), 5, 0)}},
      one_call("NoBoundaryInsideFailedCandidate", IL | NI, "NIL--41", 0, T("N") + H("41"), 7),
      // The text of held codes fills the output: the rest stays held.
      {"HeldTextFillsOutput",
       IL | NI,
       {convert_step("NI", 8, 0, "", 2, 2), convert_step("LX", 2, E2BIG, T("N"), 0, 1),
        convert_step("LX", 8, 0, T("ILX"), 2, 0)}},
      // The input ends inside a character after a candidate: the candidate
      // is held and the call ends at the character.
      {"IncompleteCharacterAfterCandidate",
       IL,
       {convert_step("IL-" + H("A4"), 8, EINVAL, "", 3, 3),
        convert_step(H("A4 40"), 16, 0, T("IL-") + H("4E 00"), 2, 0)}},
  };
}

TEST_P(ScriptCase, Runs) { run_script(entry(std::get<0>(GetParam())), std::get<1>(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Restore, ScriptCase,
                         testing::Combine(testing::ValuesIn(both_sides),
                                          testing::ValuesIn(restore_scripts())),
                         script_name);

class RestoreCall : public testing::TestWithParam<side> {
 protected:
  const entry_points &ep() const { return entry(GetParam()); }
};

TEST_P(RestoreCall, MarksHandleWhenAByteIsRestored) {
  handle h(ep(), IL);
  auto *st = static_cast<generic_iconv_state *>(h.cd());
  ASSERT_EQ(big5p_test::convert(ep(), h.cd(), "IL--4G", 16).result, 0u);
  EXPECT_EQ(st->hex_restored, 0);
  ASSERT_EQ(big5p_test::convert(ep(), h.cd(), "IL--41", 16).result, 0u);
  EXPECT_EQ(st->hex_restored, 1);
}

// Closing a handle that holds codes writes nothing and releases it (leak
// checkers see the rest).
TEST_P(RestoreCall, CloseDiscardsHeldCodes) {
  void *cd = ep().open_attr(IL, nullptr);
  ASSERT_NE(cd, reinterpret_cast<void *>(-1));
  ASSERT_EQ(big5p_test::convert(ep(), cd, "IL-", 8).consumed, 3u);
  ASSERT_EQ(static_cast<generic_iconv_state *>(cd)->restore_buf_len, 3u);
  errno = EDOM;
  ep().close(cd);
  EXPECT_EQ(errno, EDOM);
}

INSTANTIATE_TEST_SUITE_P(Restore, RestoreCall, testing::ValuesIn(both_sides), side_param_name);

}  // namespace
}  // namespace engine_test
