// Loading a built conversion module with the dynamic loader and resolving its
// six entry points, as the host's iconv framework does.
#ifndef TESTS_SUPPORT_MODULE_LOADER_H
#define TESTS_SUPPORT_MODULE_LOADER_H

#include <string>

#include "tests/support/entry_points.h"

namespace big5p_test {

// dlopens the shared object at path (it stays loaded until the process
// ends) and resolves every _icv_* entry point. Throws std::runtime_error
// naming the file or the missing symbol.
entry_points load_entry_points(const std::string &path);

// File names of the modules in the build's module directory.
inline constexpr const char *FORWARD_MODULE = "BIG5+%UCS-2BE.so";
inline constexpr const char *REVERSE_MODULE = "UCS-2BE%BIG5+.so";
inline constexpr const char *BIG5P_UTF8_MODULE = "BIG5+%UTF-8.so";
inline constexpr const char *UTF8_BIG5P_MODULE = "UTF-8%BIG5+.so";

// The module file_name in the directory named by the environment variable
// BIG5P_MODULE_DIR (CTest sets it), loaded once per process and name.
const entry_points &loaded_module(const char *file_name);
// The BIG5+ to UCS-2BE module.
const entry_points &loaded_module();

}  // namespace big5p_test

#endif
