// The real BIG5+%UCS-2BE.so loaded and driven through the host layer.
#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <filesystem>
#include <string>
#include <type_traits>

#include "big5p/host.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "host/src/module_abi.h"
#include "tests/host/host_test_util.h"
#include "tests/support/conversion.h"

namespace {

using namespace big5p_test;
namespace host = big5p::host;
namespace abi = big5p::host::detail;

// The host layer's view of the module interface agrees with the module's.
static_assert(std::is_same_v<decltype(&_icv_open), abi::icv_open_fn>);
// Taking the address gives the exact function pointer type, so a change to a parameter or return
// type on one side alone stops the build instead of becoming a bad call through a pointer.
static_assert(std::is_same_v<decltype(&_icv_open_attr), abi::icv_open_attr_fn>);
static_assert(std::is_same_v<decltype(&_icv_iconv), abi::icv_iconv_fn>);
static_assert(std::is_same_v<decltype(&_icv_close), abi::icv_close_fn>);
static_assert(std::is_same_v<decltype(&_icv_iconvctl), abi::icv_iconvctl_fn>);
static_assert(std::is_same_v<decltype(&_icv_iconvstr), abi::icv_iconvstr_fn>);
// Flags cross into the module as plain numbers, so a name must have the same value on both sides;
// otherwise a caller would silently ask for another behaviour.
static_assert(host::ILLEGAL_DISCARD == static_cast<int>(ILLEGAL_DISCARD) &&
              host::ILLEGAL_REPLACE_CHARS == static_cast<int>(ILLEGAL_REPLACE_CHARS) &&
              host::ILLEGAL_REPLACE_HEX == static_cast<int>(ILLEGAL_REPLACE_HEX) &&
              host::ILLEGAL_RESTORE_HEX == static_cast<int>(ILLEGAL_RESTORE_HEX) &&
              host::NON_ID_RESTORE_HEX == static_cast<int>(NON_ID_RESTORE_HEX) &&
              host::SKIP_NUL == static_cast<int>(SKIP_NUL) &&
              host::NON_ID_DISCARD == static_cast<int>(NON_ID_DISCARD) &&
              host::NON_ID_REPLACE_HEX == static_cast<int>(NON_ID_REPLACE_HEX) &&
              host::NON_ID_TRANSLITERATE == static_cast<int>(NON_ID_TRANSLITERATE));
static_assert(host::CTL_GET_FLAGS == CTL_GET_FLAGS && host::CTL_SET_FLAGS == CTL_SET_FLAGS &&
              host::CTL_GET_DISCARD == CTL_GET_DISCARD &&
              host::CTL_SET_DISCARD == CTL_SET_DISCARD &&
              host::CTL_GET_TRANSLITERATE == CTL_GET_TRANSLITERATE &&
              host::CTL_SET_TRANSLITERATE == CTL_SET_TRANSLITERATE &&
              host::CTL_GET_RESERVED == CTL_GET_RESERVED);

class HostModule : public ::testing::Test {
 protected:
  void SetUp() override {
    cd_ = host::iconv_open("UCS-2BE", "BIG5+");
    // A fatal failure here makes the framework skip the test body but still run TearDown, which is
    // why TearDown checks the handle before closing it.
    ASSERT_NE(cd_, host::failed_handle()) << host::last_error();
  }
  void TearDown() override {
    if (cd_ != host::failed_handle()) {
      EXPECT_EQ(host::iconv_close(cd_), 0);
    }
  }
  call_result convert(const std::string &hex, size_t room) {
    return big5p_test::convert(host_entry_points(), cd_, from_hex(hex), room);
  }
  host::handle cd_ = host::failed_handle();
};

TEST_F(HostModule, ConvertsAndPassesErrorsThrough) {
  struct row {
    const char *input;
    size_t room;
    const char *written;
    size_t consumed;
    int error;
  };
  // In the first row 41 gives 00 41 and A4 40 gives 4E 00: three bytes in, four out. With room for
  // 3, the second character does not fit in the one byte left, so the call stops with E2BIG after
  // one input byte. The rows share one handle, so a row after an error also shows that the handle
  // still converts.
  const row rows[] = {
      {"41 A4 40", 6, "00 41 4E 00", 3, 0}, {"81 40", 2, "84 88", 2, 0},
      {"41 80 42", 16, "00 41", 1, EILSEQ}, {"41 A4", 16, "00 41", 1, EINVAL},
      {"41 A4 40", 3, "00 41", 1, E2BIG},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.input);
    const call_result got = convert(r.input, r.room);
    EXPECT_EQ(to_hex(got.written), r.written);
    EXPECT_EQ(got.consumed, r.consumed);
    EXPECT_EQ(got.error, r.error);
    EXPECT_EQ(got.result, r.error ? static_cast<size_t>(-1) : 0u);
  }
  const call_result reset = flush(host_entry_points(), cd_, 8);
  EXPECT_EQ(reset.result, 0u);
  EXPECT_EQ(reset.written, "");
}

TEST_F(HostModule, ControlsAreForwarded) {
  int arg = 1;
  ASSERT_EQ(host::iconvctl(cd_, host::CTL_SET_DISCARD, &arg), 0);
  // Setting discard to 1 turns on both discard flags, and this call overwrites the 1 in arg with
  // them. The next conversion then drops 80 and keeps its neighbours.
  EXPECT_EQ(host::iconvctl(cd_, host::CTL_GET_FLAGS, &arg), 0);
  EXPECT_EQ(arg, host::ILLEGAL_DISCARD | host::NON_ID_DISCARD);
  EXPECT_EQ(to_hex(convert("41 80 42", 16).written), "00 41 00 42");

  arg = 1234;
  errno = 0;
  EXPECT_EQ(host::iconvctl(cd_, 8, &arg), -1);
  EXPECT_EQ(errno, ENOTSUP);
  EXPECT_EQ(arg, 1234);
}

TEST(HostOpenAttr, FlagsReachTheHandle) {
  const call_result r =
      convert_once(host_entry_points(), host::ILLEGAL_REPLACE_CHARS, from_hex("41 80 42"));
  // The illegal 80 becomes one question mark, 00 3F, and the return value stays 0: the replacement
  // is not counted in it.
  EXPECT_EQ(to_hex(r.written), "00 41 00 3F 00 42");
  EXPECT_EQ(r.result, 0u);
}

TEST(HostOneShot, IsForwardedWithoutAHandle) {
  struct row {
    const char *input;
    int flags;
    const char *written;
    size_t in_left;
    size_t result;
    int error;
  };
  const size_t failed = static_cast<size_t>(-1);
  // A NUL ends the conversion without an error and is itself left unread, so 41 00 42 leaves 2
  // bytes; with SKIP_NUL it is converted to 00 00 and nothing is left. An illegal or incomplete
  // sequence also stays in the count of unread input.
  const row rows[] = {
      {"41 A4 40", 0, "00 41 4E 00", 0, 0, 0},
      {"41 00 42", 0, "00 41", 2, 0, 0},
      {"41 00 42", host::SKIP_NUL, "00 41 00 42", 0, 0, 0},
      {"41 80 42", 0, "00 41", 2, failed, EILSEQ},
      {"41 A4", 0, "00 41", 1, failed, EINVAL},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.input);
    std::string in = from_hex(r.input);
    std::string out(32, '\xEE');
    size_t in_len = in.size();
    size_t out_len = out.size();
    errno = 0;
    const size_t result =
        host::iconvstr("UCS-2BE", "BIG5+", in.data(), &in_len, out.data(), &out_len, r.flags);
    EXPECT_EQ(result, r.result);
    // errno is compared only for failures, since a successful call need not leave it at 0.
    if (r.error) {
      EXPECT_EQ(errno, r.error);
    }
    EXPECT_EQ(in_len, r.in_left);
    // out_len counts down the room left, so the first row takes it from 32 to 28 and the first
    // four bytes are compared.
    EXPECT_EQ(to_hex(out.substr(0, out.size() - out_len)), r.written);
  }
}

TEST(HostOpen, UnknownPairFailsClearly) {
  errno = 0;
  EXPECT_EQ(host::iconv_open("UTF-7", "BIG5+"), host::failed_handle());
  EXPECT_EQ(errno, EINVAL);
  // UTF-7 is a well-formed name, so it gets as far as the search for a module. The file name puts
  // the source first, the reverse of the argument order.
  EXPECT_NE(std::string(host::last_error()).find("BIG5+%UTF-7.so"), std::string::npos)
      << host::last_error();

  std::string in = "A", out(4, '\0');
  size_t in_len = 1, out_len = 4;
  EXPECT_EQ(host::iconvstr("UTF-7", "BIG5+", in.data(), &in_len, out.data(), &out_len, 0),
            static_cast<size_t>(-1));
  EXPECT_EQ(errno, EINVAL);
  // A failed lookup must leave both lengths as they were, so the caller sees nothing consumed or
  // written.
  EXPECT_EQ(in_len, 1u);
  EXPECT_EQ(out_len, 4u);
}

TEST(HostOpen, EnvironmentChoosesTheModuleDirectory) {
  const temp_dir empty;
  {
    const scoped_module_dir dir(empty.path().string());
    EXPECT_EQ(host::module_dir(), empty.path().string());
    errno = 0;
    EXPECT_EQ(host::iconv_open("UCS-2BE", "BIG5+"), host::failed_handle());
    EXPECT_EQ(errno, EINVAL);
  }
  // The old setting is back once the block ends. This open succeeds only if the directory is
  // looked up again rather than remembered from the failed open.
  const host::handle cd = host::iconv_open("UCS-2BE", "BIG5+");
  ASSERT_NE(cd, host::failed_handle()) << host::last_error();
  EXPECT_EQ(host::iconv_close(cd), 0);
}

TEST(HostOpen, HandlesAreIndependent) {
  // Each handle holds its own reference to the module: closing one leaves the
  // other working, and each keeps its own flags.
  const host::handle a = host::iconv_open_attr("UCS-2BE", "BIG5+", host::ILLEGAL_DISCARD);
  const host::handle b = host::iconv_open("UCS-2BE", "BIG5+");
  ASSERT_NE(a, host::failed_handle());
  ASSERT_NE(b, host::failed_handle());
  EXPECT_EQ(to_hex(big5p_test::convert(host_entry_points(), a, from_hex("41 80 42"), 8).written),
            "00 41 00 42");
  EXPECT_EQ(host::iconv_close(a), 0);
  // b was opened without flags, so it reports the 80 that a discarded, and it goes on converting
  // after that error.
  const call_result r = big5p_test::convert(host_entry_points(), b, from_hex("80"), 8);
  EXPECT_EQ(r.error, EILSEQ);
  EXPECT_EQ(to_hex(big5p_test::convert(host_entry_points(), b, from_hex("A4 40"), 8).written),
            "4E 00");
  EXPECT_EQ(host::iconv_close(b), 0);
}

TEST(HostList, FindsTheBuiltModule) {
  const auto pairs = host::list_modules(built_module_dir());
  bool found = false;
  for (const auto &p : pairs) found |= p.fromcode == "BIG5+" && p.tocode == "UCS-2BE";
  EXPECT_TRUE(found);
}

// The build's list of pairs is what its module directory holds, and each of
// its pairs opens through the host layer.
TEST(HostList, BuiltPairsAreTheModulesOfTheBuild) {
  auto built = host::built_pairs();
  ASSERT_FALSE(built.empty());
  for (const auto &p : built) {
    const host::handle cd = host::iconv_open(p.tocode, p.fromcode);
    EXPECT_NE(cd, host::failed_handle()) << p.fromcode << "%" << p.tocode;
    if (cd != host::failed_handle()) host::iconv_close(cd);
  }
  // list_modules gives its pairs by source name and then target name; the build's list is sorted
  // the same way so that the two can be compared by index.
  const auto order = [](const host::module_pair &a, const host::module_pair &b) {
    return a.fromcode != b.fromcode ? a.fromcode < b.fromcode : a.tocode < b.tocode;
  };
  std::sort(built.begin(), built.end(), order);
  const auto listed = host::list_modules(built_module_dir());
  // Fatal, because the loop below indexes listed up to the size of built.
  ASSERT_EQ(listed.size(), built.size());
  for (size_t i = 0; i < built.size(); ++i) {
    EXPECT_EQ(listed[i].fromcode, built[i].fromcode);
    EXPECT_EQ(listed[i].tocode, built[i].tocode);
  }
}

}  // namespace
