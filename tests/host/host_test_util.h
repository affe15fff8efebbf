// Helpers for the host-layer tests: the host layer as a table of entry points
// (so the shared conversion helpers drive it), a temporary directory, and a
// scoped change of the module directory.
#ifndef TESTS_HOST_HOST_TEST_UTIL_H
#define TESTS_HOST_HOST_TEST_UTIL_H

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/entry_points.h"

namespace big5p_test {

// BIG5+ to UCS-2BE opened, converted and closed through the host layer.
const entry_points &host_entry_points();

// A fresh directory, removed with everything in it at destruction.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir &) = delete;
  temp_dir &operator=(const temp_dir &) = delete;
  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets BIG5P_MODULE_DIR for the lifetime of the object.
class scoped_module_dir {
 public:
  explicit scoped_module_dir(const std::string &dir);
  ~scoped_module_dir();
  scoped_module_dir(const scoped_module_dir &) = delete;
  scoped_module_dir &operator=(const scoped_module_dir &) = delete;

 private:
  std::optional<std::string> old_;
};

// The directory of the built module (BIG5P_MODULE_DIR as CTest sets it).
std::string built_module_dir();

}  // namespace big5p_test

#endif
