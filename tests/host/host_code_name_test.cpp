// Code names are checked before they become part of a file name.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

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

// Names as iconv takes them: without regard to case, hyphens optional, and
// the aliases of the table of names; any other name is kept as it is.
TEST(HostCodeName, SpellingsOfTheModulesEncodings) {
  const struct {
    const char *given;
    const char *canonical;
  } rows[] = {
      {"BIG5+", "BIG5+"},
      {"big5+", "BIG5+"},
      {"BIG5PLUS", "BIG5+"},
      {"Big5Plus", "BIG5+"},
      {"BIG5-PLUS", "BIG5+"},
      {"big5-plus", "BIG5+"},
      {"UTF-8", "UTF-8"},
      {"utf8", "UTF-8"},
      {"Utf-8", "UTF-8"},
      {"UCS-2BE", "UCS-2BE"},
      {"ucs2be", "UCS-2BE"},
      {"UNICODEBIG", "UCS-2BE"},
      {"utf16le", "UTF-16LE"},
      {"UTF32", "UTF-32"},
      {"ucs-2le", "UCS-2LE"},
      // Not one of them: as given.
      {"BIG5", "BIG5"},
      {"big5p", "big5p"},
      {"UTF-8X", "UTF-8X"},
      {"UCS-4BE", "UCS-4BE"},
      {"ISO_8859-1", "ISO_8859-1"},
      {"BIG5_PLUS", "BIG5_PLUS"},
      {"-", "-"},
  };
  for (const auto &r : rows) EXPECT_EQ(host::canonical_code_name(r.given), r.canonical) << r.given;

  // Opening by any spelling loads the module, both sides, handle and
  // one-shot call alike; a refused name is refused before it is looked up.
  for (const auto &[to, from] : {std::pair{"ucs2be", "big5plus"}, std::pair{"Big5-Plus", "utf8"},
                                 std::pair{"UTF8", "BIG5+"}}) {
    SCOPED_TRACE(std::string(from) + " -> " + to);
    const host::handle cd = host::iconv_open(to, from);
    ASSERT_NE(cd, host::failed_handle()) << host::last_error();
    EXPECT_EQ(host::iconv_close(cd), 0);
    std::string in = "A", out(8, '\0');
    size_t in_len = 1, out_len = out.size();
    EXPECT_NE(host::iconvstr(to, from, in.data(), &in_len, out.data(), &out_len, 0),
              static_cast<size_t>(-1))
        << host::last_error();
    EXPECT_EQ(in_len, 0u);
  }
  errno = 0;
  EXPECT_EQ(host::iconv_open("ucs2be", "big5plus/"), host::failed_handle());
  EXPECT_NE(std::string(host::last_error()).find("invalid code name"), std::string::npos);
}

// A module of an encoding outside the table is found by its file's name
// alone, byte for byte.
TEST(HostCodeName, OtherModulesAreFoundByTheirOwnName) {
  const temp_dir root;
  const fs::path real = fs::path(built_module_dir()) / "BIG5+%UCS-2BE.so";
  fs::create_symlink(real, root.path() / "BIG5+%Other-Name.so");
  const scoped_module_dir dir(root.path().string());
  const host::handle cd = host::iconv_open("Other-Name", "big5plus");
  ASSERT_NE(cd, host::failed_handle()) << host::last_error();
  EXPECT_EQ(host::iconv_close(cd), 0);
  errno = 0;
  EXPECT_EQ(host::iconv_open("OTHER-NAME", "BIG5+"), host::failed_handle());
  EXPECT_EQ(errno, EINVAL);
}
