#include "host/src/module_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "big5p/host.h"
#include "host/src/last_error.h"
#include "host/src/module_dir.h"

namespace big5p::host::detail {
namespace {

template <typename Fn>
Fn resolve(void *dl, const char *name) {
  return reinterpret_cast<Fn>(dlsym(dl, name));
}

bool names_acceptable(std::string_view tocode, std::string_view fromcode) {
  std::string why;
  for (std::string_view name : {fromcode, tocode}) {
    if (!check_code_name(name, &why)) {
      fail(EINVAL, "invalid code name " + quoted(name) + ": " + why);
      return false;
    }
  }
  return true;
}

}  // namespace

module_library::~module_library() {
  if (dl_ == nullptr) return;
  const int saved = errno;
  dlclose(dl_);
  errno = saved;
}

bool module_library::load(std::string_view tocode, std::string_view fromcode) {
  if (!names_acceptable(tocode, fromcode)) return false;
  std::string path =
      module_path(module_dir(), canonical_code_name(fromcode), canonical_code_name(tocode));

  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) {
      fail(EINVAL, "conversion from " + quoted(fromcode) + " to " + quoted(tocode) +
                       " is not supported: there is no module " + path);
    } else {
      fail(e, "cannot access module " + path + ": " + std::strerror(e));
    }
    return false;
  }
  // Only a regular file (or a link to one) is a module. The loader would
  // wait on a FIFO for a writer, and fail later on anything else.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fail(ELIBBAD, "cannot load module " + path + ": not a regular file");
    return false;
  }

  // RTLD_NOW: a module with unresolved symbols fails here, not in the middle
  // of a conversion. RTLD_LOCAL: modules do not see each other's symbols.
  void *dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) {
    const char *why = dlerror();
    fail(ELIBBAD, "cannot load module " + path + ": " + (why ? why : "unknown reason"));
    return false;
  }

  entry_points ep;
  ep.open = resolve<icv_open_fn>(dl, "_icv_open");
  ep.iconv = resolve<icv_iconv_fn>(dl, "_icv_iconv");
  ep.close = resolve<icv_close_fn>(dl, "_icv_close");
  ep.open_attr = resolve<icv_open_attr_fn>(dl, "_icv_open_attr");
  ep.iconvctl = resolve<icv_iconvctl_fn>(dl, "_icv_iconvctl");
  ep.iconvstr = resolve<icv_iconvstr_fn>(dl, "_icv_iconvstr");
  const char *missing = !ep.open    ? "_icv_open"
                        : !ep.iconv ? "_icv_iconv"
                        : !ep.close ? "_icv_close"
                                    : nullptr;
  if (missing != nullptr) {
    dlclose(dl);
    fail(ELIBBAD, "module " + path + " lacks the entry point " + missing);
    return false;
  }

  dl_ = dl;
  entry_ = ep;
  path_ = std::move(path);
  return true;
}

}  // namespace big5p::host::detail
