// Per-handle setup and teardown: the encodings' per-handle data and the
// handle's reference to the optional transliteration module.
//
// The transliteration module is looked up once per process (once per load of
// the code that links the engine): the first successful open tries to load
// it, and every later handle records what that look-up found, whether the
// module was absent or which transliterate function it holds. A module that
// was found stays loaded until this code itself is unloaded, so handles share
// the one reference and their close gives nothing back. Opening is then as
// cheap as the per-handle allocations, where a failed dlopen used to cost
// most of it.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "generic_iconv/generic_iconv.h"

namespace {

// What the one look-up found: a null handle when the module is absent.
// pthread_once orders the look-up before every use; the values are atomic
// all the same because this code may be unloaded and loaded again at the
// same address by other threads, an order that only the dynamic loader's
// own lock gives and that race detectors cannot see.
std::atomic<void *> found_handle{nullptr};
std::atomic<translit_fn> found_function{nullptr};
pthread_once_t look_up_once = PTHREAD_ONCE_INIT;

// Looking for an optional module must not disturb the caller's errno (a
// failed open reports the initialiser's ENOMEM, a successful one nothing).
void look_up_transliteration_module() {
  const int saved_errno = errno;
  void *handle = dlopen(GENERIC_ICONV_TRANSLIT_PATH, RTLD_LAZY);
  if (handle != nullptr) {
    void *symbol = dlsym(handle, "transliterate");
    translit_fn function = nullptr;
    std::memcpy(&function, &symbol, sizeof(symbol));
    found_function.store(function, std::memory_order_release);
  }
  found_handle.store(handle, std::memory_order_release);
  errno = saved_errno;
}

// The module found by the look-up goes when the code holding it goes.
__attribute__((destructor)) void release_transliteration_module() {
  void *handle = found_handle.exchange(nullptr, std::memory_order_acq_rel);
  if (handle == nullptr) return;
  const int saved_errno = errno;
  dlclose(handle);
  errno = saved_errno;
}

// Concurrent first opens wait for the one look-up; later ones find it done.
void record_transliteration_module(generic_iconv_state *st) {
  const int saved_errno = errno;
  pthread_once(&look_up_once, look_up_transliteration_module);
  errno = saved_errno;
  st->translit_handle = found_handle.load(std::memory_order_acquire);
  st->translit_func = found_function.load(std::memory_order_acquire);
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
  // A failed open does not look for the module; the handle is not used.
  if (result == 1) record_transliteration_module(st);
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
  // The transliteration module's reference is shared (see above).
  st->translit_handle = nullptr;
}
