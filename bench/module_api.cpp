/*
 * Opens a conversion module's shared object and fills the caller's function pointers from its
 * exported names, stopping at the first failure with a reason in *error.
 */
#include "bench/module_api.h"

#include <dlfcn.h>

#include <cstring>

namespace bench {
namespace {

template <typename Fn>
bool find(void *library, const char *name, Fn *fn, std::string *error) {
  void *symbol = dlsym(library, name);
  if (symbol == nullptr) {
    *error = std::string("no entry point ") + name;
    return false;
  }
  // Copies the pointer's bits, since C++ doesn't guarantee a cast from void * to a function
  // pointer; both must have the same size.
  std::memcpy(fn, &symbol, sizeof(symbol));
  return true;
}

}  // namespace

bool load_module(const std::string &path, module_api *api, std::string *error) {
  // RTLD_NOW makes an unresolved function fail here, not inside a timed call.
  api->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (api->library == nullptr) {
    const char *why = dlerror();
    *error = why != nullptr ? why : "cannot load " + path;
    return false;
  }
  return find(api->library, "_icv_open", &api->open, error) &&
         find(api->library, "_icv_open_attr", &api->open_attr, error) &&
         find(api->library, "_icv_iconv", &api->iconv, error) &&
         find(api->library, "_icv_close", &api->close, error) &&
         find(api->library, "_icv_iconvctl", &api->iconvctl, error) &&
         find(api->library, "_icv_iconvstr", &api->iconvstr, error);
}

}  // namespace bench
