// Per-handle setup and teardown: the encodings' per-handle data and the
// handle's reference to the optional transliteration module.
#include <dlfcn.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "generic_iconv/generic_iconv.h"

namespace {

// Looking for an optional module must not disturb the caller's errno (a
// failed open reports the initialiser's ENOMEM, a successful one nothing).
void load_transliteration_module(generic_iconv_state *st) {
  const int saved_errno = errno;
  st->translit_handle = dlopen(GENERIC_ICONV_TRANSLIT_PATH, RTLD_LAZY);
  if (st->translit_handle != nullptr) {
    void *symbol = dlsym(st->translit_handle, "transliterate");
    std::memcpy(&st->translit_func, &symbol, sizeof(symbol));
  }
  errno = saved_errno;
}

}  // namespace

int _generic_iconv_open(generic_iconv_state *st) {
  assert(st != NULL && st->from_enc_udata == NULL && st->to_enc_udata == NULL);
  assert(!st->from_wchar || !st->to_wchar);
  // The assertion texts are kept exactly as written: they reach the
  // assertion handler's message.
  // clang-format off
  assert(st->from_wchar? (NULL != st->from_enc->read_wchar): 1);
  assert(st->to_wchar? (NULL != st->to_enc->output_wchar): 1);
  // clang-format on

  int result = 1;
  if (st->from_enc->init_udata != nullptr)
    result = st->from_enc->init_udata(&st->from_enc_udata) > 0 ? 1 : 0;
  if (st->to_enc->init_udata != nullptr && result == 1)
    result = st->to_enc->init_udata(&st->to_enc_udata) > 0 ? 1 : 0;
  load_transliteration_module(st);
  return result;
}

void _generic_iconv_close(generic_iconv_state *st) {
  if (st->from_enc_udata != nullptr) {
    std::free(st->from_enc_udata);
    st->from_enc_udata = nullptr;
  }
  if (st->to_enc_udata != nullptr) {
    std::free(st->to_enc_udata);
    st->to_enc_udata = nullptr;
  }
  if (st->translit_handle != nullptr) {
    const int saved_errno = errno;
    dlclose(st->translit_handle);
    errno = saved_errno;
  }
}
