// Reset and flush: a plain reset keeps held codes, a flushing reset writes
// them as one unit or fails with E2BIG losing nothing, inbytesleft is never
// read, and the output after a reset has no byte-order mark.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "tests/engine/script_case.h"

namespace engine_test {
namespace {

const int RESTORE = static_cast<int>(ILLEGAL_RESTORE_HEX);

std::vector<script> reset_scripts() {
  return {
      {"FlushNothingHeldNoRoom", 0, {flush_step(0, 0, "")}},
      {"FlushNothingHeld", 0, {flush_step(8, 0, "")}},
      {"PlainResetFresh", 0, {plain_reset_step(0)}},
      {"FlushWritesHeldCodes",
       RESTORE,
       {convert_step("IL-", 8, 0, "", 3, 3), flush_step(6, 0, T("IL-"), 0), flush_step(6, 0, "")}},
      {"FlushOneByteShort",
       RESTORE,
       {convert_step("IL-", 8, 0, "", 3, 3), flush_step(5, E2BIG, "", 3),
        flush_step(6, 0, T("IL-"), 0)}},
      {"FlushWithNoRoomKeepsCodes",
       RESTORE,
       {convert_step("IL--4", 8, 0, "", 5, 5), flush_step(0, E2BIG, "", 5),
        flush_step(10, 0, T("IL--4"), 0)}},
      {"PlainResetKeepsHeldCodes",
       RESTORE,
       {convert_step("IL-", 8, 0, "", 3, 3), plain_reset_step(3), flush_step(6, 0, T("IL-"), 0)}},
      {"PlainResetKeepsMatching",
       RESTORE,
       {convert_step("IL-", 8, 0, "", 3, 3), plain_reset_step(3),
        convert_step("-41", 8, 0, H("41"), 3, 0)}},
      {"ResetAfterFailedCall",
       0,
       {convert_step(H("41 42"), 2, E2BIG, H("00 41"), 1), flush_step(4, 0, ""),
        convert_step(H("42"), 2, 0, H("00 42"), 1)}},
      {"ResetAfterIllegalInput",
       0,
       {convert_step(H("80"), 2, EILSEQ, "", 0), plain_reset_step(0),
        convert_step(H("41"), 2, 0, H("00 41"), 1)}},
      {"NoByteOrderMarkAfterReset",
       0,
       {convert_step(H("41"), 2, 0, H("00 41"), 1), flush_step(4, 0, ""),
        convert_step(H("A4 40"), 2, 0, H("4E 00"), 2), plain_reset_step(0),
        convert_step(H("41"), 2, 0, H("00 41"), 1)}},
  };
}

TEST_P(ScriptCase, Runs) { run_script(entry(std::get<0>(GetParam())), std::get<1>(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Reset, ScriptCase,
                         testing::Combine(testing::ValuesIn(both_sides),
                                          testing::ValuesIn(reset_scripts())),
                         script_name);

class ResetCall : public testing::TestWithParam<side> {
 protected:
  const entry_points &ep() const { return entry(GetParam()); }
};

// Every form of a reset call: inbuf or *inbuf null, outbuf or *outbuf null;
// inbytesleft is never read (null here), nor outbytesleft of a plain reset.
TEST_P(ResetCall, AllFormsIgnoreTheCounts) {
  handle h(ep(), RESTORE);
  char *null_in = nullptr;
  char *null_out = nullptr;
  char out[8];
  char *out_ptr = out;
  size_t out_left = sizeof(out);

  ASSERT_EQ(big5p_test::convert(ep(), h.cd(), "IL-", 8).consumed, 3u);
  errno = EDOM;
  EXPECT_EQ(ep().iconv(h.cd(), &null_in, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(ep().iconv(h.cd(), nullptr, nullptr, &null_out, nullptr), 0u);
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(h.held(), 3u);

  EXPECT_EQ(ep().iconv(h.cd(), &null_in, nullptr, &out_ptr, &out_left), 0u);
  EXPECT_EQ(big5p_test::to_hex(std::string(out, static_cast<size_t>(out_ptr - out))),
            big5p_test::to_hex(T("IL-")));
  EXPECT_EQ(out_left, 2u);
  EXPECT_EQ(h.held(), 0u);
}

// A reset clears the recorded error and re-initialises the byte-order state.
TEST_P(ResetCall, ReturnsHandleToItsOpenState) {
  handle h(ep(), 0);
  auto *st = static_cast<generic_iconv_state *>(h.cd());
  ASSERT_EQ(big5p_test::convert(ep(), h.cd(), H("80"), 4).error, EILSEQ);
  ASSERT_EQ(st->_errno, EILSEQ);
  EXPECT_EQ(ep().iconv(h.cd(), nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(st->_errno, 0);
  EXPECT_EQ(st->from_enc_udata, nullptr);
  EXPECT_NE(st->to_enc_udata, nullptr);
  EXPECT_EQ(st->conv_flags, 0u);
}

INSTANTIATE_TEST_SUITE_P(Reset, ResetCall, testing::ValuesIn(both_sides), side_param_name);

}  // namespace
}  // namespace engine_test
