// Where modules are found and how their file names are formed.
#ifndef BIG5P_HOST_MODULE_DIR_H
#define BIG5P_HOST_MODULE_DIR_H

#include <string>
#include <string_view>

namespace big5p::host::detail {

// <dir>/<fromcode>%<tocode>.so; the names must have passed check_code_name.
std::string module_path(const std::string &dir, std::string_view fromcode, std::string_view tocode);

}  // namespace big5p::host::detail

#endif
