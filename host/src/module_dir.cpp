/*
 * Picks the directory afresh on each call, from the environment or else the built-in default, and
 * joins it with two code names into a module's path.
 */
#include "host/src/module_dir.h"

#include <cstdlib>

#include "big5p/host.h"

#ifndef BIG5P_HOST_DEFAULT_MODULE_DIR
#error "BIG5P_HOST_DEFAULT_MODULE_DIR must name the installed module directory"
#endif

namespace big5p::host {

std::string module_dir() {
  const char *env = std::getenv(MODULE_DIR_VARIABLE);
  if (env != nullptr && *env != '\0') return env;
  return default_module_dir();
}

std::string default_module_dir() { return BIG5P_HOST_DEFAULT_MODULE_DIR; }

namespace detail {

std::string module_path(const std::string &dir, std::string_view fromcode,
                        std::string_view tocode) {
  std::string path = dir;
  // Both "mods" and "mods/" give "mods/A%B.so" for the names A and B.
  if (path.empty() || path.back() != '/') path += '/';
  path += fromcode;
  path += '%';
  path += tocode;
  path += ".so";
  return path;
}

}  // namespace detail
}  // namespace big5p::host
