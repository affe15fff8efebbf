// A long life of handles through the loaded module: opening with and
// without flags, converting (held codes included), plain and flushing
// resets, control requests, closing with codes still held, and one-shot
// conversions. Run under the leak sanitizer (address-sanitizer build) or
// valgrind, which fail the run if anything is left allocated at exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/module_loader.h"

namespace {

const big5p_test::entry_points &module() { return big5p_test::loaded_module(); }

long cycles() {
  const char *text = std::getenv("BIG5P_LEAK_CYCLES");
  return text != nullptr ? std::atol(text) : 50000;
}

TEST(LeakLoop, OpenConvertResetCloseHoldsNothing) {
  const long n = cycles();
  for (long i = 0; i < n; ++i) {
    void *cd = i % 2 ? module().open() : module().open_attr(0x0600, nullptr);
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    char input[] = "A\xA4\x40\x80\xA4\x0AIL--41NI-";
    char *in = input;
    size_t in_left = sizeof(input) - 1;
    char output[96];
    char *out = output;
    size_t out_left = sizeof(output);
    module().iconv(cd, &in, &in_left, &out, &out_left);
    module().iconv(cd, nullptr, nullptr, nullptr, nullptr);
    int flags = 0x2400;
    module().iconvctl(cd, 4, &flags);
    in = input;
    in_left = sizeof(input) - 1;
    module().iconv(cd, &in, &in_left, &out, &out_left);
    if (i % 3 == 0) module().iconv(cd, nullptr, nullptr, &out, &out_left);
    module().close(cd);  // sometimes with NI- still held

    char one_shot[] = "A\x00\xA4";
    size_t one_left = 3;
    size_t room = sizeof(output);
    module().iconvstr(one_shot, &one_left, output, &room, static_cast<int>(i % 4));
  }
  SUCCEED() << n << " cycles";
}

}  // namespace
