// The host layer's handling of modules that fail to open, lack entry points
// or are not shared objects (stand-in modules built beside this test), and of
// handles that are not open.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "big5p/host.h"
#include "tests/host/host_test_util.h"

namespace {

using namespace big5p_test;
namespace host = big5p::host;

class HostFixtureModules : public ::testing::Test {
 protected:
  const scoped_module_dir dir_{BIG5P_FIXTURE_MODULE_DIR};
};

bool mentions(const char *text) {
  return std::string(host::last_error()).find(text) != std::string::npos;
}

TEST_F(HostFixtureModules, FailedOpenReportsTheModulesErrno) {
  // The stand-in aborts if its all-ones handle is ever passed back to it.
  errno = 0;
  EXPECT_EQ(host::iconv_open("FAILOPEN", "FAKE"), host::failed_handle());
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_TRUE(mentions("failed to open a handle")) << host::last_error();
}

TEST_F(HostFixtureModules, BrokenModulesAreRefusedAtOpen) {
  struct row {
    const char *tocode;
    const char *message;
  };
  for (const row &r :
       {row{"NOICONV", "lacks the entry point _icv_iconv"}, row{"GARBAGE", "cannot load module"}}) {
    SCOPED_TRACE(r.tocode);
    errno = 0;
    EXPECT_EQ(host::iconv_open(r.tocode, "FAKE"), host::failed_handle());
    EXPECT_EQ(errno, ELIBBAD);
    EXPECT_TRUE(mentions(r.message)) << host::last_error();
  }
}

TEST_F(HostFixtureModules, MissingOptionalEntryPointsAreReportedWhenCalled) {
  const host::handle cd = host::iconv_open("NOCTL", "FAKE");
  ASSERT_NE(cd, host::failed_handle()) << host::last_error();
  // The required entry points work.
  std::string in = "abc", out(3, '\0');
  char *ip = in.data(), *op = out.data();
  size_t il = in.size(), ol = out.size();
  EXPECT_EQ(host::iconv(cd, &ip, &il, &op, &ol), 0u);
  EXPECT_EQ(out, "abc");

  int arg = 0;
  errno = 0;
  EXPECT_EQ(host::iconvctl(cd, host::CTL_GET_FLAGS, &arg), -1);
  EXPECT_EQ(errno, ENOSYS);
  EXPECT_TRUE(mentions("has no _icv_iconvctl")) << host::last_error();
  EXPECT_EQ(host::iconv_close(cd), 0);

  errno = 0;
  EXPECT_EQ(host::iconv_open_attr("NOCTL", "FAKE", 0), host::failed_handle());
  EXPECT_EQ(errno, ENOSYS);
  EXPECT_TRUE(mentions("has no _icv_open_attr")) << host::last_error();

  size_t in_len = in.size(), out_len = out.size();
  errno = 0;
  EXPECT_EQ(host::iconvstr("NOCTL", "FAKE", in.data(), &in_len, out.data(), &out_len, 0),
            static_cast<size_t>(-1));
  EXPECT_EQ(errno, ENOSYS);
  EXPECT_TRUE(mentions("has no _icv_iconvstr")) << host::last_error();
}

TEST(HostHandles, NullAndFailedHandlesAreNeverPassedOn) {
  for (const host::handle cd : {host::handle{nullptr}, host::failed_handle()}) {
    char buf[4] = {'A'};
    char *ip = buf, *op = buf + 2;
    size_t il = 1, ol = 2;
    int arg = 0;
    errno = 0;
    EXPECT_EQ(host::iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(host::iconvctl(cd, host::CTL_GET_FLAGS, &arg), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(host::iconv_close(cd), -1);
    EXPECT_EQ(errno, EBADF);
  }
}

TEST(HostList, ListsOnlyWellFormedModuleNames) {
  const temp_dir dir;
  for (const char *name : {"B%A.so", "A%C.so", "A%B.so", "README", "nosep.so", "A%B%C.so",
                           ".hid%X.so", "X%Y.so.1", "%Y.so", "X%.so"})
    std::ofstream(dir.path() / name) << "x";
  std::string listed;
  for (const auto &p : host::list_modules(dir.path().string()))
    listed += p.fromcode + ">" + p.tocode + " ";
  EXPECT_EQ(listed, "A>B A>C B>A ");
  EXPECT_TRUE(host::list_modules((dir.path() / "missing").string()).empty());
}

}  // namespace
