// The life cycle of codes held by restoration once the restoration bits are
// cleared: the next conversion call writes them first, as one unit, so the
// output keeps the order of the input; if they do not fit the call fails with
// E2BIG, consumes nothing and keeps them. Resets treat them as always.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "tests/engine/script_case.h"

namespace engine_test {
namespace {

const int IL = static_cast<int>(ILLEGAL_RESTORE_HEX);
const int NI = static_cast<int>(NON_ID_RESTORE_HEX);

// A handle with IL- held and then, without any call in between, flags.
script held_then(const char *name, int flags, std::vector<step> rest, int open_flags = IL,
                 const std::string &held = "IL-") {
  std::vector<step> steps = {convert_step(held, 8, 0, "", held.size(), held.size()),
                             set_flags_step(flags)};
  steps.insert(steps.end(), rest.begin(), rest.end());
  return {name, open_flags, steps};
}

std::vector<script> held_code_scripts() {
  return {
      held_then("WrittenBeforeNewInput", 0,
                {convert_step("AB", 16, 0, T("IL-AB"), 2, 0), flush_step(8, 0, "")}),
      held_then("DoNotFitNothingConsumed", 0,
                {convert_step("A", 5, E2BIG, "", 0, 3), convert_step("A", 8, 0, T("IL-A"), 1, 0)}),
      held_then("NoRoom", 0, {convert_step("A", 0, E2BIG, "", 0, 3)}),
      held_then("FitButCharacterDoesNot", 0,
                {convert_step("A", 6, E2BIG, T("IL-"), 0, 0), convert_step("A", 2, 0, T("A"), 1)}),
      held_then("EmptyCallKeepsThem", 0,
                {convert_step("", 8, 0, "", 0, 3), flush_step(6, 0, T("IL-"), 0)}),
      held_then("PlainResetKeepsThem", 0,
                {plain_reset_step(3), convert_step("A", 8, 0, T("IL-A"), 1, 0)}),
      held_then("FlushingResetWritesThem", 0,
                {flush_step(6, 0, T("IL-"), 0), convert_step("A", 2, 0, T("A"), 1)}),
      held_then("FlushingResetOneByteShort", 0,
                {flush_step(5, E2BIG, "", 3), flush_step(6, 0, T("IL-"), 0)}),
      held_then("ThenIllegalInput", 0, {convert_step(H("80"), 8, EILSEQ, T("IL-"), 0, 0)}),
      held_then("ThenIllegalInputReplaced", static_cast<int>(ILLEGAL_REPLACE_HEX),
                {convert_step(H("80"), 18, 0, T("IL-IL--80"), 1, 0)}),
      held_then("OtherBitStillMatches", NI, {convert_step("-41", 8, 0, H("41"), 3, 0)}, IL | NI,
                "NI-"),
      held_then("OtherBitDoesNotMatch", NI, {convert_step("X", 8, 0, T("IL-X"), 1, 0)}),
      // A held code that can no longer begin a string is text; the next one
      // that can begins the candidate.
      held_then("OtherBitTakesOverAtTheSecondCode", IL,
                {convert_step("L--41", 8, 0, T("N") + H("41"), 5, 0)}, IL | NI, "NI"),
      held_then("BitBackOnBeforeNextCall", 0,
                {set_flags_step(IL), convert_step("-41", 8, 0, H("41"), 3, 0)}),
  };
}

TEST_P(ScriptCase, Runs) { run_script(entry(std::get<0>(GetParam())), std::get<1>(GetParam())); }

INSTANTIATE_TEST_SUITE_P(HeldCodes, ScriptCase,
                         testing::Combine(testing::ValuesIn(both_sides),
                                          testing::ValuesIn(held_code_scripts())),
                         script_name);

}  // namespace
}  // namespace engine_test
