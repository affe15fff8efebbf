// For the converter's fuzz targets: the host layer finds the modules of the
// build (BIG5P_FUZZ_MODULE_DIR, unless the environment names another
// folder), and each module a target converts with stays loaded for the life
// of the process. The host layer unloads a module when its last handle
// closes; coverage counters of an unloaded object would be read after they
// are gone.
#ifndef TESTS_FUZZ_BUILT_MODULES_H
#define TESTS_FUZZ_BUILT_MODULES_H

#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "big5p/host.h"

#ifndef BIG5P_FUZZ_MODULE_DIR
#error "BIG5P_FUZZ_MODULE_DIR must be defined by the build"
#endif

// False when a module cannot be loaded. Names start with '/'.
inline bool use_built_modules(std::initializer_list<const char *> names) {
  setenv(big5p::host::MODULE_DIR_VARIABLE, BIG5P_FUZZ_MODULE_DIR, 0);
  const std::string dir = std::getenv(big5p::host::MODULE_DIR_VARIABLE);
  for (const char *name : names) {
    const std::string module = dir + name;
    if (dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) == nullptr) return false;
  }
  return true;
}

#endif
