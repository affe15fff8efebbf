// Stand-in modules for testing the host layer's own handling of modules that
// misbehave or lack entry points. One source, built several times:
//   FAKE_OPEN_FAILS    _icv_open reports failure with the all-ones handle and
//                      ENOMEM; the other entry points abort if they are ever
//                      given that value.
//   FAKE_NO_ICONV      no _icv_iconv (a required entry point).
//   (neither)          a working copy-through module without the optional
//                      entry points _icv_open_attr, _icv_iconvctl and
//                      _icv_iconvstr.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void *failed() { return reinterpret_cast<void *>(~std::uintptr_t{0}); }

void check_handle(void *cd) {
  if (cd == failed() || cd == nullptr) std::abort();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void *_icv_open(void) {
#ifdef FAKE_OPEN_FAILS
  errno = ENOMEM;
  return failed();
#else
  return std::calloc(1, 16);
#endif
}

#ifndef FAKE_NO_ICONV
// Copies bytes through unchanged, as many as fit.
__attribute__((visibility("default"))) size_t _icv_iconv(void *cd, char **inbuf,
                                                         size_t *inbytesleft, char **outbuf,
                                                         size_t *outbytesleft) {
  check_handle(cd);
  if (inbuf == nullptr || *inbuf == nullptr) return 0;
  const size_t n = *inbytesleft < *outbytesleft ? *inbytesleft : *outbytesleft;
  std::memcpy(*outbuf, *inbuf, n);
  *inbuf += n;
  *inbytesleft -= n;
  *outbuf += n;
  *outbytesleft -= n;
  if (*inbytesleft != 0) {
    errno = E2BIG;
    return static_cast<size_t>(-1);
  }
  return 0;
}
#endif

__attribute__((visibility("default"))) void _icv_close(void *cd) {
  check_handle(cd);
  std::free(cd);
}

}  // extern "C"
