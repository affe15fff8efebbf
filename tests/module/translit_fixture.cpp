/*
 * Swaps shared objects at one fixed path and asks the dynamic linker whether that path is loaded.
 */
#include "tests/module/translit_fixture.h"

#include <dlfcn.h>

#include <filesystem>

namespace translit_fixture {

void place(kind fixture) {
  const std::filesystem::path target = TRANSLIT_PATH;
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::remove(target);
  if (fixture == kind::none) return;
  const std::filesystem::path source =
      fixture == kind::with_function ? TRANSLIT_FIXTURE_WITH : TRANSLIT_FIXTURE_WITHOUT;
  // Staging beside the target lets the rename expose only a fully copied file.
  std::filesystem::path staging = target;
  staging += ".new";
  std::filesystem::copy_file(source, staging, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(staging, target);
}

bool loaded() {
  void *handle = dlopen(TRANSLIT_PATH, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  // A successful RTLD_NOLOAD open still adds a reference, which would keep the module loaded.
  dlclose(handle);
  return true;
}

}  // namespace translit_fixture
