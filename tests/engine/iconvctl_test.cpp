// Behaviour controls: every request code, what it stores or changes, the
// discard pair, and that an unsupported request leaves everything alone.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "tests/engine/engine_support.h"

namespace engine_test {
namespace {

// One row is one request on a fresh handle. A request that stores a value shows in arg_after, one
// that changes the handle shows in flags_after, and a refused one must leave both as they were.
struct ctl_case {
  const char *name;
  int open_flags;
  int request;
  int arg;          // *arg before the call
  int result;       // 0 or -1
  int arg_after;    // *arg after the call
  int flags_after;  // conv_flags after the call
};

void PrintTo(const ctl_case &c, std::ostream *os) { *os << c.name; }

// A set-discard request turns both bits on or off together, while a get-discard request answers 1
// if either is on.
const int PAIR = static_cast<int>(ILLEGAL_DISCARD | NON_ID_DISCARD);
const int TRANSLIT = static_cast<int>(NON_ID_TRANSLITERATE);
// A filler that differs from the values the get requests are expected to store, so a row can tell
// a stored 0 from an argument that was not written.
const int UNTOUCHED = 0x5A5A;

// Set requests treat a nonzero argument as on, so 1, 2 and -1 give the same flags, and the
// argument keeps its value. Bits outside the request survive: SetDiscardTwo starts with 0x2 and
// ends with PAIR | 0x2, and SetDiscardZeroClearsBoth starts with PAIR | 0x4002 and ends with
// 0x4002. SetFlags differs in that it replaces the whole word, so 0x4100 becomes 0x0202 with
// nothing carried over.
std::vector<ctl_case> ctl_cases() {
  return {
      {"Request0", 0x4100, 0, UNTOUCHED, -1, UNTOUCHED, 0x4100},
      {"Request8", 0x4100, 8, UNTOUCHED, -1, UNTOUCHED, 0x4100},
      {"RequestMinus1", 0x4100, -1, UNTOUCHED, -1, UNTOUCHED, 0x4100},
      {"RequestIntMin", 0x4100, INT_MIN, UNTOUCHED, -1, UNTOUCHED, 0x4100},
      {"Request256", 0x4100, 256, UNTOUCHED, -1, UNTOUCHED, 0x4100},
      {"GetFlagsZero", 0, CTL_GET_FLAGS, UNTOUCHED, 0, 0, 0},
      {"GetFlags", 0x4100, CTL_GET_FLAGS, 0, 0, 0x4100, 0x4100},
      {"GetFlagsMeaninglessBit", 0x10, CTL_GET_FLAGS, 0, 0, 0x10, 0x10},
      {"GetFlagsAllBits", -1, CTL_GET_FLAGS, 0, 0, -1, -1},
      {"GetDiscardNone", 0x4002, CTL_GET_DISCARD, UNTOUCHED, 0, 0, 0x4002},
      {"GetDiscardIllegal", 0x100, CTL_GET_DISCARD, 0, 0, 1, 0x100},
      {"GetDiscardNonId", 0x800, CTL_GET_DISCARD, 0, 0, 1, 0x800},
      {"GetDiscardPair", PAIR, CTL_GET_DISCARD, 0, 0, 1, PAIR},
      {"GetTransliterateNone", 0x900, CTL_GET_TRANSLITERATE, UNTOUCHED, 0, 0, 0x900},
      {"GetTransliterate", TRANSLIT, CTL_GET_TRANSLITERATE, 0, 0, 1, TRANSLIT},
      {"SetFlags", 0x4100, CTL_SET_FLAGS, 0x0202, 0, 0x0202, 0x0202},
      {"SetFlagsAllBits", 0, CTL_SET_FLAGS, -1, 0, -1, -1},
      {"SetFlagsZero", -1, CTL_SET_FLAGS, 0, 0, 0, 0},
      {"SetDiscardOne", 0, CTL_SET_DISCARD, 1, 0, 1, PAIR},
      {"SetDiscardTwo", 0x2, CTL_SET_DISCARD, 2, 0, 2, PAIR | 0x2},
      {"SetDiscardMinus1", 0, CTL_SET_DISCARD, -1, 0, -1, PAIR},
      {"SetDiscardZeroClearsBoth", PAIR | 0x4002, CTL_SET_DISCARD, 0, 0, 0, 0x4002},
      {"SetDiscardZeroClearsIllegal", 0x100, CTL_SET_DISCARD, 0, 0, 0, 0},
      {"SetTransliterate", PAIR, CTL_SET_TRANSLITERATE, 1, 0, 1, PAIR | TRANSLIT},
      {"SetTransliterateMinus1", 0, CTL_SET_TRANSLITERATE, -1, 0, -1, TRANSLIT},
      {"SetTransliterateZero", -1, CTL_SET_TRANSLITERATE, 0, 0, 0, ~TRANSLIT},
      {"GetReserved", -1, CTL_GET_RESERVED, UNTOUCHED, 0, 0, -1},
  };
}

class CtlCase : public testing::TestWithParam<std::tuple<side, ctl_case>> {};

TEST_P(CtlCase, Request) {
  const entry_points &ep = entry(std::get<0>(GetParam()));
  const ctl_case &c = std::get<1>(GetParam());
  handle h(ep, c.open_flags);
  // The call writes through the pointer, so it gets a copy and the row stays constant.
  int arg = c.arg;
  // Success must leave this preset value in place, and a refused request must replace it with
  // ENOTSUP.
  errno = EDOM;
  EXPECT_EQ(ep.iconvctl(h.cd(), c.request, &arg), c.result);
  EXPECT_EQ(errno, c.result == 0 ? EDOM : ENOTSUP);
  EXPECT_EQ(arg, c.arg_after);
  int flags = 0;
  // The flags are read back through the interface as a second request, after errno and arg have
  // been checked, so it cannot disturb those checks.
  ASSERT_EQ(ep.iconvctl(h.cd(), CTL_GET_FLAGS, &flags), 0);
  EXPECT_EQ(flags, c.flags_after);
}

INSTANTIATE_TEST_SUITE_P(Ctl, CtlCase,
                         testing::Combine(testing::ValuesIn(both_sides),
                                          testing::ValuesIn(ctl_cases())),
                         case_name<ctl_case>);

class CtlCall : public testing::TestWithParam<side> {
 protected:
  const entry_points &ep() const { return entry(GetParam()); }
};

// The middle byte 80 is illegal, so the output shows which policy the request put in force:
// dropped, replaced by 3F, or stopping the call after 41.
TEST_P(CtlCall, FlagsSetGovernConversion) {
  const std::string input = H("41 80 42");
  struct {
    int request;
    int arg;
    std::string expected;
  } const cases[] = {
      {CTL_SET_DISCARD, 1, "00 41 00 42"},
      {CTL_SET_FLAGS, static_cast<int>(ILLEGAL_REPLACE_CHARS), "00 41 00 3F 00 42"},
      {CTL_SET_FLAGS, 0, "00 41"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expected);
    // A new handle for each row, opened without flags, leaves the request as the only source of a
    // policy.
    handle h(ep(), 0);
    int arg = c.arg;
    ASSERT_EQ(ep().iconvctl(h.cd(), c.request, &arg), 0);
    const auto r = big5p_test::convert(ep(), h.cd(), input, 16);
    EXPECT_EQ(big5p_test::to_hex(r.written), c.expected);
    // An argument of 0 marks the one row that sets no policy, where 80 ends the call with EILSEQ.
    EXPECT_EQ(r.error, c.arg == 0 ? EILSEQ : 0);
  }
}

// A set request changes the flags and nothing else: held codes stay held and
// the recorded error stays recorded.
TEST_P(CtlCall, SetRequestTouchesNothingElse) {
  handle h(ep(), static_cast<int>(ILLEGAL_RESTORE_HEX));
  auto *st = static_cast<generic_iconv_state *>(h.cd());
  // The illegal byte ends the candidate, so IL- is written as text, 6 of the 8 bytes of room,
  // before the call fails. Nothing is held afterwards, and the next call starts a candidate of its
  // own.
  ASSERT_EQ(big5p_test::convert(ep(), h.cd(), "IL-" + H("80"), 8).error, EILSEQ);
  ASSERT_EQ(big5p_test::convert(ep(), h.cd(), "IL-", 8).consumed, 3u);
  // The call just made succeeded, so the error is put back by hand; the check below then does not
  // depend on what that call left in the record.
  st->_errno = EILSEQ;
  int arg = 0;
  // This clears the restoration bit too, yet the three held codes must stay, to be dealt with by a
  // later conversion or reset.
  ASSERT_EQ(ep().iconvctl(h.cd(), CTL_SET_FLAGS, &arg), 0);
  arg = 1;
  ASSERT_EQ(ep().iconvctl(h.cd(), CTL_SET_DISCARD, &arg), 0);
  ASSERT_EQ(ep().iconvctl(h.cd(), CTL_SET_TRANSLITERATE, &arg), 0);
  EXPECT_EQ(h.held(), 3u);
  EXPECT_EQ(st->_errno, EILSEQ);
  EXPECT_EQ(st->via_iconvstr, 0);
}

TEST_P(CtlCall, NullArgumentIsAnAssertionForEveryRequest) {
  // In this style the death-test child runs the test program again from the start instead of
  // continuing from a bare fork, which is more reliable when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  handle h(ep(), 0);
  EXPECT_DEATH(ep().iconvctl(h.cd(), CTL_GET_FLAGS, nullptr), "cd != NULL && arg != NULL");
  // Request 0 is unsupported and would otherwise give ENOTSUP, so this shows that the assertion
  // comes before the request is looked at.
  EXPECT_DEATH(ep().iconvctl(h.cd(), 0, nullptr), "cd != NULL && arg != NULL");
  int arg = 0;
  // The other half of the condition: a valid argument with a null handle. The expected text is the
  // asserted expression itself, so rewording the assertion means changing it here as well.
  EXPECT_DEATH(ep().iconvctl(nullptr, 99, &arg), "cd != NULL && arg != NULL");
}

INSTANTIATE_TEST_SUITE_P(Ctl, CtlCall, testing::ValuesIn(both_sides), side_param_name);

}  // namespace
}  // namespace engine_test
