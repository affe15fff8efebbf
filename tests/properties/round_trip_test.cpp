// The lossless round trips through the escapes, through the loaded modules,
// with both legs converted in pieces with varying output room: UCS-2BE or
// UTF-8 -> BIG5+ (IL--XX for illegal input, NI--XX for characters BIG5+
// cannot write) -> back (both restored), and BIG5+ -> UCS-2BE or UTF-8
// (IL--XX for illegal input) -> BIG5+ (restored), each giving back the input
// byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "tests/properties/fragments.h"
#include "tests/reliability/module_calls.h"
#include "tests/support/piecewise.h"

namespace {

using namespace big5p_properties;
using namespace big5p_reference;
using big5p_reliability::handle;

struct round_trip {
  const char *name;
  direction there;
  uint32_t there_flags;
  uint32_t back_flags;
  std::string (*input)(std::mt19937 &rng, size_t size);
};

void PrintTo(const round_trip &r, std::ostream *os) { *os << r.name; }

class LosslessRoundTrip : public testing::TestWithParam<round_trip> {};

TEST_P(LosslessRoundTrip, GivesBackEveryByte) {
  const round_trip &r = GetParam();
  const direction back = opposite(r.there);
  std::mt19937 rng(20261221);
  int failures = 0;
  for (int i = 0; i < 1500; ++i) {
    const std::string input = r.input(rng, 1 + rng() % 40);
    const handle there_cd(r.there_flags, r.there);
    const big5p_test::stream_result there =
        big5p_test::convert_stream(there_cd.module(), there_cd.get(), input,
                                   random_sizes(rng, 1 + i % 11), random_sizes(rng, 30));
    const handle back_cd(r.back_flags, back);
    const big5p_test::stream_result again =
        big5p_test::convert_stream(back_cd.module(), back_cd.get(), there.output,
                                   random_sizes(rng, 1 + i % 7), random_sizes(rng, 30));
    if (there.error == 0 && again.error == 0 && again.output == input) continue;
    if (++failures <= 8)
      ADD_FAILURE() << "input [" << hex(input) << "]\n  there: [" << hex(there.output) << "] error "
                    << there.error << "\n  back:  [" << hex(again.output) << "] error "
                    << again.error;
  }
  EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(
    BothWays, LosslessRoundTrip,
    testing::Values(round_trip{"ucs2be_through_big5p", direction::reverse,
                               REPLACE_HEX | NON_ID_REPLACE_HEX, RESTORE_IL | RESTORE_NI,
                               ucs2be_round_trip_input},
                    round_trip{"big5p_through_ucs2be", direction::forward, REPLACE_HEX, RESTORE_IL,
                               big5p_round_trip_input},
                    round_trip{"utf8_through_big5p", direction::utf8_to_big5p,
                               REPLACE_HEX | NON_ID_REPLACE_HEX, RESTORE_IL | RESTORE_NI,
                               utf8_round_trip_input},
                    round_trip{"big5p_through_utf8", direction::big5p_to_utf8, REPLACE_HEX,
                               RESTORE_IL, big5p_round_trip_input}),
    [](const testing::TestParamInfo<round_trip> &param) { return std::string(param.param.name); });

}  // namespace
