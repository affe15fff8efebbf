// The host layer's handling of modules that fail to open, lack entry points
// or are not shared objects (stand-in modules built beside this test), and of
// handles that are not open.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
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

// Files with a module's name that are not regular files: a FIFO (opening it
// for the loader would wait for a writer), a directory, a dangling link.
// Opening each fails at once with ELIBBAD, and none is listed; a link to a
// regular module file is a module.
TEST(HostList, OnlyRegularFilesAreModules) {
  const temp_dir dir;
  const std::filesystem::path d = dir.path();
  ASSERT_EQ(mkfifo((d / "X%FIFO.so").c_str(), 0600), 0);
  std::filesystem::create_directory(d / "X%DIR.so");
  std::filesystem::create_symlink(d / "nowhere.so", d / "X%DANGLING.so");
  std::filesystem::create_symlink(std::filesystem::path(built_module_dir()) / "BIG5+%UCS-2BE.so",
                                  d / "BIG5+%LINKED.so");

  std::string listed;
  for (const auto &p : host::list_modules(d.string())) listed += p.fromcode + ">" + p.tocode + " ";
  EXPECT_EQ(listed, "BIG5+>LINKED ");

  const scoped_module_dir use(d.string());
  for (const char *tocode : {"FIFO", "DIR", "DANGLING"}) {
    SCOPED_TRACE(tocode);
    // In a child with a deadline, so that a blocking open fails the test
    // instead of hanging it.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(10);
      errno = 0;
      const bool refused = host::iconv_open(tocode, "X") == host::failed_handle();
      _exit(refused && errno == ELIBBAD ? 0 : 1);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
        << (WIFSIGNALED(wstatus) ? "the open blocked" : "not refused with ELIBBAD");
  }
  const host::handle linked = host::iconv_open("LINKED", "BIG5+");
  ASSERT_NE(linked, host::failed_handle()) << host::last_error();
  EXPECT_EQ(host::iconv_close(linked), 0);
}

}  // namespace
