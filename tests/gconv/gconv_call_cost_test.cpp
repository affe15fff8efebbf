// What one iconv() call through the gconv module costs beyond converting:
// nothing may be allocated and nothing loaded per call (programs call iconv
// once per line or per header). The allocator is interposed and counts the
// calls made from BIG5PLUS.so; dlopen is interposed and counted too.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <atomic>
#include <string>

#include "tests/support/failing_allocator.h"

namespace {
std::atomic<bool> counting_loads{false};
std::atomic<long> loads{0};
}  // namespace

extern "C" void *dlopen(const char *file, int mode) {
  using dlopen_fn = void *(*)(const char *, int);
  static const auto real = reinterpret_cast<dlopen_fn>(dlsym(RTLD_NEXT, "dlopen"));
  if (counting_loads.load()) ++loads;
  return real(file, mode);
}

namespace {

TEST(GconvCallCost, ACallAllocatesNothingAndLoadsNothing) {
  if (!failing_allocator::available()) GTEST_SKIP() << "a sanitizer runtime owns the allocator";
  struct {
    const char *from, *to;
    std::string input;
  } cases[] = {
      {"BIG5PLUS", "UTF-8", "A\xA4\x40\x81\x40 text"},
      {"BIG5PLUS", "UTF-16", "A\xA4\x40\x81\x40 text"},
      {"BIG5PLUS", "UTF-8//IGNORE", "A\xA4\x40\xFF\x81\x40"},
  };
  for (auto &c : cases) {
    iconv_t cd = iconv_open(c.to, c.from);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << c.from << " -> " << c.to;
    failing_allocator::count_calls_from(failing_allocator::loaded_object("/BIG5PLUS.so"));
    // Every allocation from the module fails, so a call that needs one
    // cannot succeed either.
    failing_allocator::arm(1);
    counting_loads = true;
    loads = 0;
    for (int i = 0; i < 3; ++i) {
      char *in = c.input.data();
      size_t in_left = c.input.size();
      char buf[64];
      char *o = buf;
      size_t o_left = sizeof(buf);
      iconv(cd, &in, &in_left, &o, &o_left);
      EXPECT_EQ(in_left, 0u) << c.to;
      EXPECT_GT(o, buf) << c.to;
      EXPECT_EQ(iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u);
    }
    counting_loads = false;
    failing_allocator::disarm();
    EXPECT_EQ(failing_allocator::calls(), 0) << c.from << " -> " << c.to;
    EXPECT_EQ(loads.load(), 0) << c.from << " -> " << c.to;
    iconv_close(cd);
  }
}

}  // namespace
