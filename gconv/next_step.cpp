// The C library keeps the functions of steps loaded from shared objects
// mangled with a per-process secret: on x86-64 a stored pointer is
// rol64(pointer ^ guard, 17). Builtin steps are stored as they are. Our own
// step went through the same mangling, so the guard is recovered from our
// own stored pointer and checked against a second one before it is trusted.
#include "gconv/next_step.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>

namespace {

template <typename Fn>
uintptr_t bits_of(Fn fn) {
  uintptr_t bits = 0;
  static_assert(sizeof(fn) == sizeof(bits));
  std::memcpy(&bits, &fn, sizeof(bits));
  return bits;
}

#if defined(__x86_64__)
__gconv_fct fct_from_bits(uintptr_t bits) {
  __gconv_fct fn = nullptr;
  std::memcpy(&fn, &bits, sizeof(fn));
  return fn;
}

uintptr_t rotate_right_17(uintptr_t v) { return (v >> 17) | (v << (64 - 17)); }

// Demangles next's function with the guard found in our own step; null when
// our two stored pointers do not agree on one guard (an unknown scheme).
__gconv_fct demangled(const __gconv_step *own, const __gconv_step *next, __gconv_fct own_fct,
                      __gconv_init_fct own_init) {
  const uintptr_t guard = rotate_right_17(bits_of(own->__fct)) ^ bits_of(own_fct);
  if ((rotate_right_17(bits_of(own->__init_fct)) ^ guard) != bits_of(own_init)) return nullptr;
  return fct_from_bits(rotate_right_17(bits_of(next->__fct)) ^ guard);
}
#else
// Elsewhere the mangling scheme is not known: the loader is asked instead.
__gconv_fct demangled(const __gconv_step *, const __gconv_step *, __gconv_fct, __gconv_init_fct) {
  return nullptr;
}
#endif

// Asks the dynamic loader for the gconv of the already loaded object that
// the step names. Works wherever the step carries its file name (not in the
// configuration read from the system cache, where the name is null).
__gconv_fct looked_up(const __gconv_step *next) {
  if (next->__modname == nullptr) return nullptr;
  void *object = dlopen(next->__modname, RTLD_LAZY | RTLD_NOLOAD);
  if (object == nullptr) return nullptr;
  void *symbol = dlsym(object, "gconv");
  dlclose(object);
  __gconv_fct fn = nullptr;
  std::memcpy(&fn, &symbol, sizeof(fn));
  return fn;
}

}  // namespace

__gconv_fct big5p_next_step_function(const __gconv_step *own, const __gconv_step *next,
                                     __gconv_fct own_fct, __gconv_init_fct own_init) {
  // Builtin steps, and every step when the library does not mangle at all.
  if (next->__shlib_handle == nullptr || own->__fct == own_fct) return next->__fct;
  if (__gconv_fct fn = demangled(own, next, own_fct, own_init)) return fn;
  return looked_up(next);
}
