// The optional transliteration module: a handle opens and converts the same
// whether the module is missing, lacks the function or provides it, and each
// handle gives its reference back at close.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "tests/module/translit_fixture.h"
#include "tests/support/conversion.h"

namespace {

using big5p_test::convert;
using big5p_test::from_hex;
using big5p_test::to_hex;
using translit_fixture::kind;

class TranslitModule : public testing::Test {
 protected:
  void TearDown() override { translit_fixture::place(kind::none); }
};

generic_iconv_state *open_handle() {
  void *cd = _icv_open();
  EXPECT_NE(cd, generic_iconv_failed_handle());
  return static_cast<generic_iconv_state *>(cd);
}

TEST_F(TranslitModule, IsOptionalAndReleasedAtClose) {
  const struct {
    const char *name;
    kind fixture;
    bool loaded;
    bool function;
  } cases[] = {
      {"no file", kind::none, false, false},
      {"file without the function", kind::without_function, true, false},
      {"file with the function", kind::with_function, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    translit_fixture::place(c.fixture);
    generic_iconv_state *st = open_handle();
    ASSERT_NE(st, generic_iconv_failed_handle());
    EXPECT_EQ(st->translit_handle != nullptr, c.loaded);
    EXPECT_EQ(st->translit_func != nullptr, c.function);
    if (c.function) {
      void *symbol = dlsym(st->translit_handle, "transliterate");
      EXPECT_EQ(std::memcmp(&symbol, &st->translit_func, sizeof(symbol)), 0);
    }
    EXPECT_EQ(translit_fixture::loaded(), c.loaded);

    const auto good = convert(st, from_hex("41 A4 40 81 40 FE FE 0A"), 64);
    EXPECT_EQ(good.result, 0u);
    EXPECT_EQ(to_hex(good.written), "00 41 4E 00 84 88 FF FD 00 0A");
    const auto bad = convert(st, from_hex("41 80 42"), 64);
    EXPECT_EQ(bad.error, EILSEQ);
    EXPECT_EQ(to_hex(bad.written), "00 41");
    EXPECT_EQ(bad.consumed, 1u);

    errno = 0;
    _icv_close(st);
    EXPECT_EQ(errno, 0);
    EXPECT_FALSE(translit_fixture::loaded());
  }
}

TEST_F(TranslitModule, EachHandleHoldsItsOwnReference) {
  translit_fixture::place(kind::with_function);
  generic_iconv_state *first = open_handle();
  generic_iconv_state *second = open_handle();
  ASSERT_NE(first->translit_handle, nullptr);
  _icv_close(first);
  EXPECT_TRUE(translit_fixture::loaded());
  EXPECT_EQ(to_hex(convert(second, "A", 2).written), "00 41");
  _icv_close(second);
  EXPECT_FALSE(translit_fixture::loaded());
}

}  // namespace
