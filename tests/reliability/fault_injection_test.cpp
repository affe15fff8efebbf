// Every allocation each loaded module makes, failed in turn: opening with
// and without flags, and one-shot conversions. Each failure must be reported
// as the contract says (the all-ones handle or -1, with ENOMEM), leave the
// caller's counts alone, and leave nothing allocated. Conversion calls,
// resets and control requests allocate nothing at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "tests/reliability/flag_words.h"
#include "tests/reliability/handle_life.h"
#include "tests/reliability/module_calls.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/module_loader.h"

namespace {

namespace alloc = failing_allocator;
using big5p_reference::direction;

const big5p_test::entry_points &module(direction d) { return big5p_reliability::module_of(d); }

// Loads the module of d (if it is not loaded yet) and counts the allocations
// called from its code.
void find_module(direction d) {
  module(d);
  const std::string file = std::string("/") + big5p_reliability::module_file(d);
  const alloc::code_range code = alloc::loaded_object(file.c_str());
  if (code.end == 0) throw std::runtime_error("the loaded module was not found");
  alloc::count_calls_from(code);
}
void *failed_handle() { return reinterpret_cast<void *>(-1); }

// Conversion, resets and control requests on an open handle; they must not
// allocate, so they run with every allocation failing.
void use_handle(direction d, void *cd) {
  alloc::arm(1);
  std::string input = big5p_reference::reads_big5p(d) ? std::string("A\xA4\x40IL-")
                      : big5p_reference::uses_utf8(d)
                          ? std::string("A\xE4\xB8\x80\xC3\xA9IL")
                          : big5p_test::from_hex("0041 4E00 00E9 0049 004C");
  char *in = input.data();
  size_t in_left = input.size();
  char output[32];
  char *out = output;
  size_t out_left = sizeof(output);
  const size_t non_identical = big5p_reference::reads_big5p(d) ? 0 : 1;
  EXPECT_EQ(module(d).iconv(cd, &in, &in_left, &out, &out_left), non_identical);
  EXPECT_EQ(module(d).iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(module(d).iconv(cd, nullptr, nullptr, &out, &out_left), 0u);
  int flags = ILLEGAL_RESTORE_HEX | ILLEGAL_REPLACE_CHARS;
  EXPECT_EQ(module(d).iconvctl(cd, CTL_SET_FLAGS, &flags), 0);
  EXPECT_EQ(module(d).iconvctl(cd, CTL_GET_FLAGS, &flags), 0);
  alloc::disarm();
  EXPECT_EQ(alloc::calls(), 0) << "a conversion call, reset or control request allocated";
}

struct open_case {
  direction d;
  bool with_flags;
};

void PrintTo(const open_case &c, std::ostream *os) {
  *os << big5p_reference::name_of(c.d) << (c.with_flags ? " open_attr" : " open");
}

std::vector<open_case> every_open() {
  std::vector<open_case> cases;
  for (direction d : big5p_reference::EVERY_MODULE)
    for (bool with_flags : {false, true}) cases.push_back({d, with_flags});
  return cases;
}

class EveryAllocationFails : public testing::TestWithParam<open_case> {};

TEST_P(EveryAllocationFails, OpenReportsEnomemAndReleasesEverything) {
  const auto [d, with_flags] = GetParam();
  find_module(d);
  long failures = 0;
  for (long nth = 1;; ++nth) {
    alloc::arm(nth);
    errno = 0;
    void *cd = with_flags
                   ? module(d).open_attr(ILLEGAL_RESTORE_HEX | ILLEGAL_REPLACE_CHARS, nullptr)
                   : module(d).open();
    const int error = errno;
    alloc::disarm();
    if (alloc::calls() < nth) {
      // Nothing failed: the handle opened with the record (and the UCS-2
      // state), and closing it gives everything back.
      ASSERT_NE(cd, failed_handle());
      EXPECT_EQ(alloc::calls(), big5p_reliability::allocations_per_open(d));
      use_handle(d, cd);
      module(d).close(cd);
      EXPECT_EQ(alloc::live(), 0);
      break;
    }
    ++failures;
    EXPECT_EQ(cd, failed_handle()) << "allocation " << nth << " failed";
    EXPECT_EQ(error, ENOMEM) << "allocation " << nth << " failed";
    EXPECT_EQ(alloc::live(), 0) << "allocation " << nth << " failed: blocks left behind";
    if (cd != failed_handle() && cd != nullptr) module(d).close(cd);
  }
  EXPECT_EQ(failures, big5p_reliability::allocations_per_open(d));
}

INSTANTIATE_TEST_SUITE_P(Opens, EveryAllocationFails, testing::ValuesIn(every_open()),
                         [](const testing::TestParamInfo<open_case> &param) {
                           return std::string(big5p_reference::name_of(param.param.d)) +
                                  (param.param.with_flags ? "_open_attr" : "_open");
                         });

class EveryAllocationFailsInOneShot : public testing::TestWithParam<direction> {};

TEST_P(EveryAllocationFailsInOneShot, ReportsEnomemWithCountsUntouched) {
  const direction d = GetParam();
  find_module(d);
  // "A" and U+4E00 in the module's input encoding, and what it writes.
  const std::string big5p = big5p_test::from_hex("41 A440");
  const std::string unicode = big5p_reference::uses_utf8(d) ? big5p_test::from_hex("41 E4B880")
                                                            : big5p_test::from_hex("0041 4E00");
  const std::string text = big5p_reference::reads_big5p(d) ? big5p : unicode;
  const std::string expected = big5p_reference::reads_big5p(d) ? unicode : big5p;
  long failures = 0;
  for (long nth = 1;; ++nth) {
    std::string input = text;
    size_t in_left = input.size();
    char output[8] = {};
    size_t out_left = sizeof(output);
    alloc::arm(nth);
    errno = 0;
    const size_t result = module(d).iconvstr(input.data(), &in_left, output, &out_left, 0);
    const int error = errno;
    alloc::disarm();
    EXPECT_EQ(alloc::live(), 0) << "allocation " << nth;
    if (alloc::calls() < nth) {
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(in_left, 0u);
      EXPECT_EQ(std::string(output, sizeof(output) - out_left), expected);
      break;
    }
    ++failures;
    EXPECT_EQ(result, static_cast<size_t>(-1)) << "allocation " << nth;
    EXPECT_EQ(error, ENOMEM) << "allocation " << nth;
    EXPECT_EQ(in_left, text.size()) << "allocation " << nth;
    EXPECT_EQ(out_left, sizeof(output)) << "allocation " << nth;
    EXPECT_EQ(std::string(output, sizeof(output)), std::string(sizeof(output), '\0'));
  }
  EXPECT_EQ(failures, big5p_reliability::allocations_per_open(d));
}

INSTANTIATE_TEST_SUITE_P(EveryModule, EveryAllocationFailsInOneShot,
                         testing::ValuesIn(big5p_reference::EVERY_MODULE),
                         big5p_reliability::direction_name);

// A long life of opening, converting, resetting and closing, and of one-shot
// conversions, gives back every block it takes.
class ModuleAllocations : public testing::TestWithParam<direction> {};

TEST_P(ModuleAllocations, LongOpenConvertCloseLoopHoldsNothing) {
  const direction d = GetParam();
  find_module(d);
  constexpr long cycles = 20000;
  alloc::arm(0);
  for (long i = 0; i < cycles; ++i)
    ASSERT_TRUE(big5p_reliability::live_one_handle(module(d), d, i));
  alloc::disarm();
  EXPECT_EQ(alloc::calls(), cycles * big5p_reliability::allocations_per_life(d));
  EXPECT_EQ(alloc::live(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryModule, ModuleAllocations,
                         testing::ValuesIn(big5p_reference::EVERY_MODULE),
                         big5p_reliability::direction_name);

}  // namespace
