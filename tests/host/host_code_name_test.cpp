// Code names are checked before they become part of a file name.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "big5p/host.h"
#include "tests/host/host_test_util.h"

namespace {

using namespace big5p_test;
namespace host = big5p::host;
namespace fs = std::filesystem;

struct name_case {
  std::string name;
  const char *reason;  // part of the message, or nullptr when accepted
};

const name_case NAME_CASES[] = {
    {"BIG5+", nullptr},
    {"UCS-2BE", nullptr},
    {"ISO_8859-1:1987", nullptr},
    {"a.b", nullptr},
    {std::string(64, 'A'), nullptr},
    {"", "is empty"},
    {std::string(65, 'A'), "too long"},
    {".hidden", "starts with '.'"},
    {"..", "starts with '.'"},
    {"../BIG5+", "starts with '.'"},
    {"a/b", "contains '/'"},
    {"/etc/passwd", "contains '/'"},
    {std::string("BIG5\0+", 6), "NUL"},
    {"A%B", "'%'"},
    {"A\nB", "control character"},
    {"A\x7F", "control character"},
};

TEST(HostCodeName, CheckedBeforeUse) {
  for (const name_case &c : NAME_CASES) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(host::check_code_name(c.name, &why), c.reason == nullptr);
    if (c.reason == nullptr) continue;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    // Either side of the pair is refused the same way, with a message that
    // says why.
    for (bool as_from : {true, false}) {
      errno = 0;
      const host::handle cd =
          as_from ? host::iconv_open("UCS-2BE", c.name) : host::iconv_open(c.name, "BIG5+");
      EXPECT_EQ(cd, host::failed_handle());
      EXPECT_EQ(errno, EINVAL);
      EXPECT_NE(std::string(host::last_error()).find("invalid code name"), std::string::npos)
          << host::last_error();
    }
  }
}

TEST(HostCodeName, RefusedNamesNeverReachTheFileSystem) {
  // Modules placed where "../BIG5+" and ".hidden" would lead if the names
  // were used: the layer must still refuse them.
  const temp_dir root;
  const fs::path modules = root.path() / "modules";
  fs::create_directory(modules);
  const fs::path real = fs::path(built_module_dir()) / "BIG5+%UCS-2BE.so";
  fs::create_symlink(real, root.path() / "BIG5+%UCS-2BE.so");
  fs::create_symlink(real, modules / ".hidden%UCS-2BE.so");
  const scoped_module_dir dir(modules.string());

  for (const char *name : {"../BIG5+", ".hidden"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(host::iconv_open("UCS-2BE", name), host::failed_handle());
    EXPECT_EQ(errno, EINVAL);
  }
}

}  // namespace
