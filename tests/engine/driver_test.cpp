// The conversion call: whole characters, rollback of a character that does
// not fit, where the caller's pointers stand after each error, NUL and the
// U+FFFD row; through the linked code and through the loaded module.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "tests/engine/single_call_case.h"

namespace engine_test {
namespace {

// The two rows that use these bits expect the results that flags of 0 give: the pair A4 40
// converts as usual, and 80 is still EILSEQ.
const int NON_ID_BITS =
    static_cast<int>(NON_ID_DISCARD | NON_ID_REPLACE_HEX | NON_ID_TRANSLITERATE);

// Each character written takes two bytes, which decides the room in a row. In PairRolledBack, 41
// fills two of three bytes and A4 40 needs two more, so the call stops with E2BIG, 00 41 written
// and one byte consumed. ExactRoom has the fourth byte and succeeds.
std::vector<single_call_case> driver_cases() {
  // Some rows fix which error wins. Lack of room comes before a look at the input: 80 with no
  // room, or a lone A4 once the output is full, gives E2BIG. A lead byte gives EINVAL only as the
  // last byte; with a wrong byte after it, even NUL, it is EILSEQ. 81 7F and FE FE yield FF FD as
  // successful conversions.
  return {
      {"EmptyInput", 0, "", 8, 0, "", 0},
      {"EmptyInputNoRoom", 0, "", 0, 0, "", 0},
      {"NoRoom", 0, H("41"), 0, E2BIG, "", 0},
      {"NoRoomIllegalInput", ILLEGAL_DISCARD, H("80"), 0, E2BIG, "", 0},
      {"AsciiAndPair", 0, H("41 A4 40"), 6, 0, H("00 41 4E 00"), 3},
      {"ExactRoom", 0, H("41 A4 40"), 4, 0, H("00 41 4E 00"), 3},
      {"PairRolledBack", 0, H("41 A4 40"), 3, E2BIG, H("00 41"), 1},
      {"PairNoRoomForEither", 0, H("A4 40"), 1, E2BIG, "", 0},
      {"FullWithInputLeft", 0, H("41 42"), 2, E2BIG, H("00 41"), 1},
      {"FullWithIncompleteLeft", 0, H("41 A4"), 2, E2BIG, H("00 41"), 1},
      {"LoneLeadAtEnd", 0, H("41 A4"), 8, EINVAL, H("00 41"), 1},
      {"LoneLeadOnly", 0, H("FE"), 8, EINVAL, "", 0},
      {"Byte80", 0, H("41 80 42"), 8, EILSEQ, H("00 41"), 1},
      {"ByteFF", 0, H("41 FF"), 8, EILSEQ, H("00 41"), 1},
      {"LeadThenLineFeed", 0, H("41 A4 0A"), 8, EILSEQ, H("00 41"), 1},
      {"LeadThenFF", 0, H("A4 FF"), 8, EILSEQ, "", 0},
      {"LeadThenNul", 0, H("A4 00 41"), 8, EILSEQ, "", 0},
      {"IllegalAfterPair", 0, H("A4 40 80"), 8, EILSEQ, H("4E 00"), 2},
      {"NulIsWritten", 0, H("41 00 42"), 8, 0, H("00 41 00 00 00 42"), 3},
      {"SkipNulOnlyInOneShot", static_cast<int>(SKIP_NUL), H("00"), 2, 0, H("00 00"), 1},
      {"ReplacementCharacterRow", 0, H("81 7F"), 2, 0, H("FF FD"), 2},
      {"FirstPair", 0, H("81 40"), 2, 0, H("84 88"), 2},
      {"LastPair", 0, H("FE FE"), 2, 0, H("FF FD"), 2},
      {"TrailBytes7FAnd80", 0, H("41 81 7F 42"), 8, 0, H("00 41 FF FD 00 42"), 4},
      {"NonIdBitsChangeNothing", NON_ID_BITS, H("41 A4 40"), 6, 0, H("00 41 4E 00"), 3},
      {"NonIdBitsAreNoPolicy", NON_ID_BITS, H("41 80 42"), 8, EILSEQ, H("00 41"), 1},
      {"MeaninglessBit", 0x10, H("41 80"), 8, EILSEQ, H("00 41"), 1},
      {"IlStringIsTextWithoutRestoreBits", 0, "IL--41", 12, 0, T("IL--41"), 6},
  };
}

class DriverCase : public testing::TestWithParam<std::tuple<side, single_call_case>> {};

TEST_P(DriverCase, Converts) {
  run_single_call(entry(std::get<0>(GetParam())), std::get<1>(GetParam()));
}

// Combine pairs each row with each side, so a row added to driver_cases() must hold for both the
// linked and the loaded code.
INSTANTIATE_TEST_SUITE_P(Driver, DriverCase,
                         testing::Combine(testing::ValuesIn(both_sides),
                                          testing::ValuesIn(driver_cases())),
                         case_name<single_call_case>);

class DriverCall : public testing::TestWithParam<side> {
 protected:
  const entry_points &ep() const { return entry(GetParam()); }
};

TEST_P(DriverCall, NullHandleIsBadDescriptor) {
  char in[] = "A";
  char *in_ptr = in;
  size_t in_left = 1;
  char out[4];
  char *out_ptr = out;
  size_t out_left = sizeof(out);
  // Cleared first, so that EBADF below can only come from this call.
  errno = 0;
  EXPECT_EQ(ep().iconv(nullptr, &in_ptr, &in_left, &out_ptr, &out_left), FAILED);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(in_ptr, in);
  EXPECT_EQ(out_ptr, out);
  EXPECT_EQ(in_left, 1u);
  EXPECT_EQ(out_left, sizeof(out));
}

TEST_P(DriverCall, ConversionCallClearsErrnoAndRecordedError) {
  handle h(ep(), 0);
  EXPECT_EQ(big5p_test::convert(ep(), h.cd(), H("80"), 8).error, EILSEQ);
  char in[1] = {0};
  char *in_ptr = in;
  // Nothing to convert, but the pointers are real: this stays a conversion call, where a null
  // input would ask iconv for a reset.
  size_t in_left = 0;
  char out[2];
  char *out_ptr = out;
  size_t out_left = sizeof(out);
  // Set by hand, so the zero expected below shows that the call itself clears errno, even on
  // success.
  errno = EILSEQ;
  EXPECT_EQ(ep().iconv(h.cd(), &in_ptr, &in_left, &out_ptr, &out_left), 0u);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(static_cast<generic_iconv_state *>(h.cd())->_errno, 0);
  EXPECT_EQ(out_ptr, out);
}

TEST_P(DriverCall, ResumesAtTheCharacterThatDidNotFit) {
  handle h(ep(), 0);
  const std::string input = H("41 A4 40 42");
  const auto first = big5p_test::convert(ep(), h.cd(), input, 3);
  // The second call starts at first.consumed, so going on after any other outcome would test
  // nothing. Here the first call takes 41 and the second starts at A4.
  ASSERT_EQ(first.error, E2BIG);
  const auto second = big5p_test::convert(ep(), h.cd(), input.substr(first.consumed), 8);
  EXPECT_EQ(second.result, 0u);
  EXPECT_EQ(big5p_test::to_hex(first.written + second.written), "00 41 4E 00 00 42");
}

TEST_P(DriverCall, FirstOutputHasNoByteOrderMark) {
  handle h(ep(), 0);
  // Two bytes hold just the one character; a mark before it would leave no room.
  EXPECT_EQ(big5p_test::to_hex(big5p_test::convert(ep(), h.cd(), "A", 2).written), "00 41");
}

// The loaded module is its own code: the test program does not export the
// entry points it links, so the module's calls among its own entry points
// cannot land in the linked copy.
TEST(LoadedModule, IsNotTheLinkedCode) {
  EXPECT_NE(entry(side::loaded).open, entry(side::linked).open);
  EXPECT_NE(entry(side::loaded).iconvstr, entry(side::linked).iconvstr);
  // RTLD_DEFAULT searches the global scope, so null means that neither the program nor the module
  // offers the name there.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_icv_open"), nullptr);
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_icv_iconv"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Driver, DriverCall, testing::ValuesIn(both_sides), side_param_name);

}  // namespace
}  // namespace engine_test
