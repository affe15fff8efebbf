// One module loaded with the dynamic loader, with its entry points resolved.
#ifndef BIG5P_HOST_MODULE_LIBRARY_H
#define BIG5P_HOST_MODULE_LIBRARY_H

#include <string>
#include <string_view>

#include "host/src/module_abi.h"

namespace big5p::host::detail {

class module_library {
 public:
  module_library() = default;
  module_library(const module_library &) = delete;
  module_library &operator=(const module_library &) = delete;
  // Releases the module (dlclose), leaving errno as it was.
  ~module_library();

  // Checks both names, then loads <module dir>/<fromcode>%<tocode>.so and
  // resolves its entry points. On failure returns false with errno and the
  // last error set, and holds nothing.
  bool load(std::string_view tocode, std::string_view fromcode);

  const entry_points &entry() const { return entry_; }
  const std::string &path() const { return path_; }

 private:
  void *dl_ = nullptr;
  entry_points entry_;
  std::string path_;
};

}  // namespace big5p::host::detail

#endif
