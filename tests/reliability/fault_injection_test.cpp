// Every allocation the loaded module makes, failed in turn: opening with and
// without flags, and one-shot conversions. Each failure must be reported as
// the contract says (the all-ones handle or -1, with ENOMEM), leave the
// caller's counts alone, and leave nothing allocated. Conversion calls,
// resets and control requests allocate nothing at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <functional>
#include <ostream>
#include <string>

#include "tests/support/failing_allocator.h"
#include "tests/support/module_loader.h"

namespace {

namespace alloc = failing_allocator;

const big5p_test::entry_points &module() { return big5p_test::loaded_module(); }

// Loads the module (if it is not loaded yet) and counts the allocations
// called from its code.
void find_module() {
  module();
  const alloc::code_range code = alloc::loaded_object("/BIG5+%UCS-2BE.so");
  if (code.end == 0) throw std::runtime_error("the loaded module was not found");
  alloc::count_calls_from(code);
}
void *failed_handle() { return reinterpret_cast<void *>(-1); }

// Conversion, resets and control requests on an open handle; they must not
// allocate, so they run with every allocation failing.
void use_handle(void *cd) {
  alloc::arm(1);
  char input[] = "A\xA4\x40IL-";
  char *in = input;
  size_t in_left = sizeof(input) - 1;
  char output[32];
  char *out = output;
  size_t out_left = sizeof(output);
  EXPECT_EQ(module().iconv(cd, &in, &in_left, &out, &out_left), 0u);
  EXPECT_EQ(module().iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(module().iconv(cd, nullptr, nullptr, &out, &out_left), 0u);
  int flags = 0x0402;
  EXPECT_EQ(module().iconvctl(cd, 4, &flags), 0);
  EXPECT_EQ(module().iconvctl(cd, 1, &flags), 0);
  alloc::disarm();
  EXPECT_EQ(alloc::calls(), 0) << "a conversion call, reset or control request allocated";
}

struct open_case {
  const char *name;
  std::function<void *()> open;
};

void PrintTo(const open_case &c, std::ostream *os) { *os << c.name; }

class EveryAllocationFails : public testing::TestWithParam<open_case> {};

TEST_P(EveryAllocationFails, OpenReportsEnomemAndReleasesEverything) {
  find_module();
  long failures = 0;
  for (long nth = 1;; ++nth) {
    alloc::arm(nth);
    errno = 0;
    void *cd = GetParam().open();
    const int error = errno;
    alloc::disarm();
    if (alloc::calls() < nth) {
      // Nothing failed: the handle opened with the record and the UCS-2BE
      // state, and closing it gives both back.
      ASSERT_NE(cd, failed_handle());
      EXPECT_EQ(alloc::calls(), 2);
      use_handle(cd);
      module().close(cd);
      EXPECT_EQ(alloc::live(), 0);
      break;
    }
    ++failures;
    EXPECT_EQ(cd, failed_handle()) << "allocation " << nth << " failed";
    EXPECT_EQ(error, ENOMEM) << "allocation " << nth << " failed";
    EXPECT_EQ(alloc::live(), 0) << "allocation " << nth << " failed: blocks left behind";
    if (cd != failed_handle() && cd != nullptr) module().close(cd);
  }
  EXPECT_EQ(failures, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Opens, EveryAllocationFails,
    testing::Values(open_case{"open", [] { return module().open(); }},
                    open_case{"open_attr", [] { return module().open_attr(0x0402, nullptr); }}),
    [](const testing::TestParamInfo<open_case> &param) { return std::string(param.param.name); });

TEST(EveryAllocationFailsInOneShot, ReportsEnomemWithCountsUntouched) {
  find_module();
  long failures = 0;
  for (long nth = 1;; ++nth) {
    char input[] = "A\xA4\x40";
    size_t in_left = 3;
    char output[8] = {};
    size_t out_left = sizeof(output);
    alloc::arm(nth);
    errno = 0;
    const size_t result = module().iconvstr(input, &in_left, output, &out_left, 0);
    const int error = errno;
    alloc::disarm();
    EXPECT_EQ(alloc::live(), 0) << "allocation " << nth;
    if (alloc::calls() < nth) {
      EXPECT_EQ(result, 0u);
      EXPECT_EQ(in_left, 0u);
      EXPECT_EQ(std::string(output, sizeof(output) - out_left), std::string("\0A\x4E\0", 4));
      break;
    }
    ++failures;
    EXPECT_EQ(result, static_cast<size_t>(-1)) << "allocation " << nth;
    EXPECT_EQ(error, ENOMEM) << "allocation " << nth;
    EXPECT_EQ(in_left, 3u) << "allocation " << nth;
    EXPECT_EQ(out_left, sizeof(output)) << "allocation " << nth;
    EXPECT_EQ(std::string(output, sizeof(output)), std::string(sizeof(output), '\0'));
  }
  EXPECT_EQ(failures, 2);
}

// A long life of opening, converting, resetting and closing, and of one-shot
// conversions, gives back every block it takes.
TEST(ModuleAllocations, LongOpenConvertCloseLoopHoldsNothing) {
  find_module();
  constexpr long cycles = 20000;
  alloc::arm(0);
  for (long i = 0; i < cycles; ++i) {
    void *cd = module().open_attr(i % 2 ? 0x0400 : 0x0200, nullptr);
    ASSERT_NE(cd, failed_handle());
    char input[] = "A\xA4\x40\x80IL-";
    char *in = input;
    size_t in_left = sizeof(input) - 1;
    char output[64];
    char *out = output;
    size_t out_left = sizeof(output);
    module().iconv(cd, &in, &in_left, &out, &out_left);
    module().iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (i % 3 == 0) module().iconv(cd, nullptr, nullptr, &out, &out_left);
    module().close(cd);
    char one_shot[] = "A\xA4";
    size_t one_left = 2;
    out = output;
    out_left = sizeof(output);
    module().iconvstr(one_shot, &one_left, output, &out_left, static_cast<int>(i % 4));
  }
  alloc::disarm();
  EXPECT_EQ(alloc::calls(), cycles * 4);
  EXPECT_EQ(alloc::live(), 0);
}

}  // namespace
