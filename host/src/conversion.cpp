// Open handles: the loaded module and the module's own handle, with every
// call forwarded to the module's entry points.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "big5p/host.h"
#include "host/src/last_error.h"
#include "host/src/module_library.h"

namespace big5p::host {

struct conversion {
  detail::module_library module;
  void *cd = nullptr;  // never the module's failed-open value
};

namespace {

constexpr std::size_t FAILED = static_cast<std::size_t>(-1);

bool usable(handle cd) {
  if (cd != nullptr && cd != failed_handle()) return true;
  detail::fail(EBADF, "not an open conversion handle");
  return false;
}

// Loads the module and opens the module's handle, with _icv_open_attr when
// flags are given, else with _icv_open.
handle open_conversion(std::string_view tocode, std::string_view fromcode, const int *flags) {
  conversion *conv = new (std::nothrow) conversion;
  if (conv == nullptr) {
    detail::fail(ENOMEM, "out of memory opening a conversion");
    return failed_handle();
  }
  if (!conv->module.load(tocode, fromcode)) {
    delete conv;  // keeps errno
    return failed_handle();
  }
  const detail::entry_points &ep = conv->module.entry();
  if (flags != nullptr && ep.open_attr == nullptr) {
    detail::fail(ENOSYS, "module " + conv->module.path() + " has no _icv_open_attr");
    delete conv;
    return failed_handle();
  }
  errno = 0;
  void *cd = flags != nullptr ? ep.open_attr(*flags, nullptr) : ep.open();
  if (cd == detail::module_failed_handle() || cd == nullptr) {
    // The module's failed-open value is never kept or passed on; errno is the
    // module's reason. (A null handle is no handle either.)
    const int e = errno != 0 ? errno : EINVAL;
    detail::fail(e,
                 "module " + conv->module.path() + " failed to open a handle: " + std::strerror(e));
    delete conv;
    return failed_handle();
  }
  conv->cd = cd;
  return conv;
}

}  // namespace

handle failed_handle() { return reinterpret_cast<handle>(~std::uintptr_t{0}); }

handle iconv_open(std::string_view tocode, std::string_view fromcode) {
  return open_conversion(tocode, fromcode, nullptr);
}

handle iconv_open_attr(std::string_view tocode, std::string_view fromcode, int conv_flags) {
  return open_conversion(tocode, fromcode, &conv_flags);
}

std::size_t iconv(handle cd, char **inbuf, std::size_t *inbytesleft, char **outbuf,
                  std::size_t *outbytesleft) {
  if (!usable(cd)) return FAILED;
  return cd->module.entry().iconv(cd->cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

int iconv_close(handle cd) {
  if (!usable(cd)) return -1;
  cd->module.entry().close(cd->cd);
  delete cd;  // releases the module after its handle is gone
  return 0;
}

int iconvctl(handle cd, int request, int *arg) {
  if (!usable(cd)) return -1;
  const auto ctl = cd->module.entry().iconvctl;
  if (ctl == nullptr) {
    detail::fail(ENOSYS, "module " + cd->module.path() + " has no _icv_iconvctl");
    return -1;
  }
  return ctl(cd->cd, request, arg);
}

}  // namespace big5p::host
