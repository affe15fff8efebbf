// One-shot conversion: the module is loaded for one _icv_iconvstr call, which
// opens and closes a handle of its own inside the module.
#include <cerrno>

#include "big5p/host.h"
#include "host/src/last_error.h"
#include "host/src/module_library.h"

namespace big5p::host {

std::size_t iconvstr(std::string_view tocode, std::string_view fromcode, char *input,
                     std::size_t *input_len, char *output, std::size_t *output_len, int str_flags) {
  constexpr std::size_t FAILED = static_cast<std::size_t>(-1);
  detail::module_library module;
  if (!module.load(tocode, fromcode)) return FAILED;
  const auto one_shot = module.entry().iconvstr;
  if (one_shot == nullptr) {
    detail::fail(ENOSYS, "module " + module.path() + " has no _icv_iconvstr");
    return FAILED;
  }
  // The module's errno survives the release of the module.
  return one_shot(input, input_len, output, output_len, str_flags);
}

}  // namespace big5p::host
