// The engine in the UCS-2BE to BIG5+ direction, through the loaded module:
// characters BIG5+ cannot write (non-identical) under each policy, illegal
// UCS-2 code units, and restoration of IL--XX / NI--XX read as UCS-2 text,
// including a call that ends inside a code unit of a possible string.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "tests/engine/script_case.h"
#include "tests/support/module_loader.h"

namespace engine_test {
namespace {

const entry_points &reverse() { return big5p_test::loaded_module(big5p_test::REVERSE_MODULE); }

struct one_call_case {
  const char *name;
  uint32_t flags;
  std::string input;  // UCS-2BE
  size_t room;
  size_t result;  // FAILED or the count of non-identical characters
  int error;
  std::string written;  // BIG5+
  size_t consumed;
};

void PrintTo(const one_call_case &c, std::ostream *os) { *os << c.name; }

class ReverseCall : public testing::TestWithParam<one_call_case> {};

TEST_P(ReverseCall, Converts) {
  const one_call_case &c = GetParam();
  handle h(reverse(), static_cast<int>(c.flags));
  const auto r = big5p_test::convert(reverse(), h.cd(), c.input, c.room);
  EXPECT_EQ(r.result, c.result);
  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(big5p_test::to_hex(r.written), big5p_test::to_hex(c.written));
  EXPECT_EQ(r.consumed, c.consumed);
}

const uint32_t TRANSLIT = NON_ID_TRANSLITERATE;

// U+00E9 and U+FFFD have no BIG5+ code; U+2F00 and U+00A0 have built-in
// substitutes (U+4E00, A4 40, and a space); U+2126 has the substitute U+03A9
// (A3 5B).
const one_call_case CASES[] = {
    {"Writes", 0, H("0041 4E00 2554"), 16, 0, 0, H("41 A4 40 F9 DD"), 6},
    {"NonIdenticalReplaced", 0, H("0041 00E9 0042"), 16, 1, 0, H("41 3F 42"), 6},
    {"ReplacementCharacterIsNonIdentical", 0, H("FFFD"), 16, 1, 0, H("3F"), 2},
    {"EachNonIdenticalCounted", 0, H("00E9 FFFD 00E9"), 16, 3, 0, H("3F 3F 3F"), 6},
    {"NonIdenticalDiscarded", NON_ID_DISCARD, H("0041 00E9 0042"), 16, 1, 0, H("41 42"), 6},
    {"NonIdenticalAsHex", NON_ID_REPLACE_HEX, H("00E9"), 16, 1, 0, "NI--00NI--E9", 2},
    {"Substitutes", TRANSLIT, H("2F00 00A0 2126"), 16, 3, 0, H("A4 40 20 A3 5B"), 6},
    {"NoSubstituteFallsThrough", TRANSLIT | NON_ID_REPLACE_HEX, H("00E9"), 16, 1, 0, "NI--00NI--E9",
     2},
    {"HexWholeOrNothing", NON_ID_REPLACE_HEX, H("0041 00E9"), 12, FAILED, E2BIG, "A", 2},
    {"IllegalPoliciesLeaveNonIdentical", ILLEGAL_DISCARD, H("00E9"), 16, 1, 0, H("3F"), 2},
    {"SurrogateIsIllegal", 0, H("0041 D800 0042"), 16, FAILED, EILSEQ, "A", 2},
    {"SurrogateAsHex", ILLEGAL_REPLACE_HEX, H("DFFF"), 16, 0, 0, "IL--DFIL--FF", 2},
    {"NonCharacterIsIllegal", ILLEGAL_DISCARD, H("FFFE 0041 FFFF"), 16, 0, 0, "A", 6},
    {"OddByteAtTheEnd", 0, H("0041 00"), 16, FAILED, EINVAL, "A", 2},
    {"RestoresBytes", ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX, T("IL--A4NI--40"), 16, 0, 0,
     H("A4 40"), 24},
};

INSTANTIATE_TEST_SUITE_P(Reverse, ReverseCall, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<one_call_case> &param_info) {
                           return std::string(param_info.param.name);
                         });

const int IL = static_cast<int>(ILLEGAL_RESTORE_HEX);
const int NI = static_cast<int>(NON_ID_RESTORE_HEX);

// Restoration across calls in UCS-2BE input: a call may end between the two
// bytes of a code unit.
std::vector<script> reverse_scripts() {
  return {
      {"StringSplitInsideACodeUnit",
       IL,
       {convert_step(T("IL--") + H("00"), 16, EINVAL, "", 8, 4),
        convert_step(H("00 34 00 31"), 16, 0, H("41"), 4, 0)}},
      {"FirstCodeUnitSplit",
       NI,
       {convert_step(H("00"), 16, EINVAL, "", 0, 0),
        convert_step(T("NI--e9"), 16, 0, H("E9"), 12, 0)}},
      {"SplitCandidateFailsAsText",
       IL,
       {convert_step(T("IL-") + H("00"), 16, EINVAL, "", 6, 3),
        convert_step(H("00 58"), 16, 0, "IL-X", 2, 0)}},
      {"HeldCodeBeforeString",
       IL | NI,
       {convert_step(T("NI"), 16, 0, "", 4, 2),
        convert_step(T("L--41"), 16, 0, H("4E 41"), 10, 0)}},
      {"HeldCodesFlushedAtReset",
       IL,
       {convert_step(T("IL--4"), 16, 0, "", 10, 5), flush_step(5, 0, "IL--4", 0)}},
  };
}

class ReverseScript : public testing::TestWithParam<script> {};

TEST_P(ReverseScript, Runs) { run_script(reverse(), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Reverse, ReverseScript, testing::ValuesIn(reverse_scripts()),
                         [](const testing::TestParamInfo<script> &param_info) {
                           return param_info.param.name;
                         });

}  // namespace
}  // namespace engine_test
