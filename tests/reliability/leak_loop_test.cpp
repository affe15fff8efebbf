// A long life of handles through every loaded module (see handle_life.h).
// Run under the leak sanitizer (address-sanitizer build) or valgrind, which
// fail the run if anything is left allocated at exit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/reliability/handle_life.h"
#include "tests/reliability/flag_words.h"
#include "tests/reliability/module_calls.h"

namespace {

using big5p_reference::direction;

long cycles() {
  const char *text = std::getenv("BIG5P_LEAK_CYCLES");
  return text != nullptr ? std::atol(text) : 50000;
}

class LeakLoop : public testing::TestWithParam<direction> {};

TEST_P(LeakLoop, OpenConvertResetCloseHoldsNothing) {
  const direction d = GetParam();
  const long n = cycles();
  for (long i = 0; i < n; ++i)
    ASSERT_TRUE(big5p_reliability::live_one_handle(big5p_reliability::module_of(d), d, i));
}

INSTANTIATE_TEST_SUITE_P(EveryModule, LeakLoop, testing::ValuesIn(big5p_reference::EVERY_MODULE),
                         big5p_reliability::direction_name);

}  // namespace
