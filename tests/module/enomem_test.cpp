// Running out of memory at open: the all-ones handle with ENOMEM, and
// everything set up before the failure released again. The allocator is
// interposed (failing_allocator) so that a chosen allocation fails. Built
// once linked with BIG5+%UCS-2BE and once with UTF-8%BIG5+
// (BIG5P_ENOMEM_UTF8_INPUT=1), whose handles keep no byte-order record.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "encodings/UCS-2_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "tests/support/failing_allocator.h"
#include "tests/module/translit_fixture.h"
#include "tests/support/conversion.h"

namespace {

using translit_fixture::kind;

constexpr bool UTF8_INPUT = BIG5P_ENOMEM_UTF8_INPUT;
constexpr int RECORD = 1;  // the first allocation of an open: the record
constexpr int STATE = 2;   // the second, UCS-2BE only: the byte-order state
constexpr int OPEN_ALLOCATIONS = UTF8_INPUT ? 1 : 2;

// "A" and U+4E00 in the linked module's input encoding.
const std::string &text() {
  static const std::string t = UTF8_INPUT ? "A\xE4\xB8\x80" : "A\xA4\x40";
  return t;
}

class OutOfMemory : public testing::Test {
 protected:
  void SetUp() override {
    if (!failing_allocator::available()) GTEST_SKIP() << "the sanitizer owns the allocator";
    // The module code is linked into this executable.
    failing_allocator::count_calls_from(failing_allocator::executable_code());
  }
  void TearDown() override {
    failing_allocator::disarm();
    translit_fixture::place(kind::none);
  }
};

const struct open_case {
  const char *name;
  int fail_nth;
  kind fixture;
} OPEN_CASES[] = {
    {"record, transliteration module present", RECORD, kind::with_function},
    {"record, no transliteration module", RECORD, kind::none},
    {"byte-order state, transliteration module present", STATE, kind::with_function},
    {"byte-order state, no transliteration module", STATE, kind::none},
};

void *open_plain() { return _icv_open(); }
void *open_with_flags() { return _icv_open_attr(0x4100, nullptr); }

TEST_F(OutOfMemory, OpenFailsWithAllOnesAndReleasesEverything) {
  for (const open_case &c : OPEN_CASES) {
    if (c.fail_nth > OPEN_ALLOCATIONS) continue;
    for (void *(*open)() : {open_plain, open_with_flags}) {
      SCOPED_TRACE(testing::Message() << c.name << (open == open_plain ? "" : ", with flags"));
      translit_fixture::place(c.fixture);
      failing_allocator::arm(c.fail_nth);
      errno = 0;
      void *cd = open();
      const int error = errno;
      failing_allocator::disarm();
      EXPECT_EQ(cd, generic_iconv_failed_handle());
      EXPECT_EQ(error, ENOMEM);
      // Nothing is tried after the failed allocation, and whatever came
      // before it (the record) is freed.
      EXPECT_EQ(failing_allocator::calls(), c.fail_nth);
      EXPECT_EQ(failing_allocator::live(), 0);
      EXPECT_FALSE(translit_fixture::loaded());
    }
  }
}

TEST_F(OutOfMemory, OneShotConversionFailsAndLeavesTheCountsAlone) {
  for (const open_case &c : OPEN_CASES) {
    if (c.fail_nth > OPEN_ALLOCATIONS) continue;
    SCOPED_TRACE(c.name);
    translit_fixture::place(c.fixture);
    std::string input = text();
    size_t input_len = input.size();
    char output[8];
    std::memset(output, 0xAA, sizeof(output));
    size_t output_len = sizeof(output);
    failing_allocator::arm(c.fail_nth);
    errno = 0;
    const size_t result = _icv_iconvstr(input.data(), &input_len, output, &output_len, 0);
    const int error = errno;
    failing_allocator::disarm();
    EXPECT_EQ(result, static_cast<size_t>(-1));
    EXPECT_EQ(error, ENOMEM);
    EXPECT_EQ(input_len, text().size());
    EXPECT_EQ(output_len, sizeof(output));
    for (char byte : output) EXPECT_EQ(byte, '\xAA');
    EXPECT_EQ(failing_allocator::live(), 0);
    EXPECT_FALSE(translit_fixture::loaded());
  }
}

// The normal path, for comparison: an open makes its allocations, a
// conversion and a reset make none, and close frees them.
TEST_F(OutOfMemory, HandleAllocatesOnlyAtOpenAndFreesAtClose) {
  translit_fixture::place(kind::with_function);
  failing_allocator::arm(0);
  void *cd = _icv_open();
  ASSERT_NE(cd, generic_iconv_failed_handle());
  EXPECT_EQ(failing_allocator::calls(), OPEN_ALLOCATIONS);
  EXPECT_EQ(failing_allocator::live(), OPEN_ALLOCATIONS);

  EXPECT_EQ(big5p_test::convert(cd, text(), 8).result, 0u);
  EXPECT_EQ(big5p_test::flush(cd, 8).result, 0u);
  EXPECT_EQ(failing_allocator::calls(), OPEN_ALLOCATIONS);

  _icv_close(cd);
  failing_allocator::disarm();
  EXPECT_EQ(failing_allocator::calls(), OPEN_ALLOCATIONS);
  EXPECT_EQ(failing_allocator::live(), 0);
  // The module found by the first open stays for later handles.
  EXPECT_TRUE(translit_fixture::loaded());
}

#if !BIG5P_ENOMEM_UTF8_INPUT
// The UCS-2BE codec's own record (the UTF-8 codec keeps none).
TEST_F(OutOfMemory, ByteOrderInitialiserFailsOrReusesItsRecord) {
  void *udata = nullptr;
  failing_allocator::arm(1);
  errno = 0;
  EXPECT_EQ(ucs2be_desc.init_udata(&udata), -1);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(udata, nullptr);

  failing_allocator::disarm();
  ASSERT_EQ(ucs2be_desc.init_udata(&udata), 1);
  void *const record = udata;
  failing_allocator::arm(1);
  EXPECT_EQ(ucs2be_desc.init_udata(&udata), 1);
  EXPECT_EQ(udata, record);
  EXPECT_EQ(failing_allocator::calls(), 0);
  failing_allocator::disarm();
  std::free(udata);
}
#endif

}  // namespace
