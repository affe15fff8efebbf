// When memory runs out inside iconv(), the gconv module cannot open its
// conversion handle. The call has to fail with a status iconv() knows (it
// aborts the program on any other) and the descriptor has to work again
// afterwards. This program interposes calloc, which the module's handle
// allocation goes through, and makes it fail on demand.
#include <gtest/gtest.h>
#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string>

extern "C" void *__libc_calloc(size_t count, size_t size);

namespace {
std::atomic<bool> fail_calloc{false};
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BIG5P_NO_CALLOC_INTERPOSER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define BIG5P_NO_CALLOC_INTERPOSER 1
#endif
#endif

#ifndef BIG5P_NO_CALLOC_INTERPOSER
extern "C" void *calloc(size_t count, size_t size) {
  if (fail_calloc.load()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}
#endif

namespace {

TEST(GconvAllocFailure, IconvFailsCleanlyAndTheDescriptorRecovers) {
#ifdef BIG5P_NO_CALLOC_INTERPOSER
  GTEST_SKIP() << "a sanitizer runtime owns calloc";
#endif
  for (const char *to : {"UTF-8", "WCHAR_T", "UTF-16"}) {
    iconv_t cd = iconv_open(to, "BIG5PLUS");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
    std::string in = "A\xA4\x40";
    char *ip = in.data();
    size_t in_left = in.size();
    char buf[64];
    char *o = buf;
    size_t o_left = sizeof(buf);

    fail_calloc = true;
    const size_t r = iconv(cd, &ip, &in_left, &o, &o_left);
    const int error = errno;
    fail_calloc = false;
    EXPECT_EQ(r, static_cast<size_t>(-1)) << to;
    EXPECT_EQ(error, EBADF) << to;
    EXPECT_EQ(in_left, in.size()) << to;
    EXPECT_EQ(o, buf) << to;

    EXPECT_EQ(iconv(cd, &ip, &in_left, &o, &o_left), 0u) << to;
    EXPECT_EQ(in_left, 0u) << to;
    EXPECT_GT(o, buf) << to;
    iconv_close(cd);
  }
}

}  // namespace
