/*
 * Adapts the host layer to the table of entry points that the shared conversion helpers call, and
 * manages the directories the tests load modules from. The table's functions cast between untyped
 * descriptors and host handles and fix the pair to BIG5+ and UCS-2BE. The directory helpers work
 * through one process-wide environment variable, so overrides must end in the reverse order of
 * their creation.
 */
#include "tests/host/host_test_util.h"

#include <cstdlib>
#include <stdexcept>

#include "big5p/host.h"

namespace big5p_test {
namespace {

namespace host = big5p::host;

host::handle as_handle(void *cd) { return static_cast<host::handle>(cd); }

void *to_cd(host::handle h) { return h; }

}  // namespace

const entry_points &host_entry_points() {
  static const entry_points ep = {
      "host",
      [] { return to_cd(host::iconv_open("UCS-2BE", "BIG5+")); },
      [](int flags, void *) { return to_cd(host::iconv_open_attr("UCS-2BE", "BIG5+", flags)); },
      [](void *cd, char **in, size_t *in_left, char **out, size_t *out_left) {
        return host::iconv(as_handle(cd), in, in_left, out, out_left);
      },
      [](void *cd) { host::iconv_close(as_handle(cd)); },
      [](void *cd, int request, void *arg) {
        return host::iconvctl(as_handle(cd), request, static_cast<int *>(arg));
      },
      [](char *in, size_t *in_len, char *out, size_t *out_len, int flags) {
        return host::iconvstr("UCS-2BE", "BIG5+", in, in_len, out, out_len, flags);
      },
  };
  return ep;
}

temp_dir::temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "big5p-host-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real directory name
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

temp_dir::~temp_dir() {
  // The overload taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

scoped_module_dir::scoped_module_dir(const std::string &dir) {
  // The old value is copied before setenv, which may invalidate the pointer from getenv. An empty
  // old_ means the variable was unset.
  if (const char *old = std::getenv(host::MODULE_DIR_VARIABLE)) old_ = old;
  setenv(host::MODULE_DIR_VARIABLE, dir.c_str(), 1);
}

scoped_module_dir::~scoped_module_dir() {
  if (old_)
    setenv(host::MODULE_DIR_VARIABLE, old_->c_str(), 1);
  else
    unsetenv(host::MODULE_DIR_VARIABLE);
}

std::string built_module_dir() {
  const char *dir = std::getenv(big5p::host::MODULE_DIR_VARIABLE);
  if (dir == nullptr || *dir == '\0')
    throw std::runtime_error("BIG5P_MODULE_DIR is not set (run the tests through CTest)");
  return dir;
}

}  // namespace big5p_test
