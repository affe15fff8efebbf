// A conversion loop behind handles of its own, as the tests and fuzz
// targets that hold one loop against another drive it: open gives a handle
// with the flags set (as _icv_open_attr does) and, when asked, in one-shot
// mode (as _icv_iconvstr sets it); convert is a conversion call; close ends
// the handle. pair_side gives the loop of a pair bound at compile time
// (generic_iconv_pair.h).
#ifndef TESTS_SUPPORT_PAIR_LOOP_H
#define TESTS_SUPPORT_PAIR_LOOP_H

#include <cstddef>
#include <cstdint>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_internal.h"
#include "generic_iconv/generic_iconv_pair.h"

namespace pair_loop {

struct loop_side {
  void *(*open)(uint32_t flags, bool one_shot);
  size_t (*convert)(void *cd, char **in, size_t *in_left, char **out, size_t *out_left);
  void (*close)(void *cd);
};

// The loop of Pair, a generic_iconv_pair instantiation, on handles that
// live in heap storage of their own (Pair::open_local), driven through the
// engine's conversion call.
template <typename Pair>
loop_side pair_side() {
  using handle = typename Pair::local_handle;
  static_assert(offsetof(handle, st) == 0);
  return {[](uint32_t flags, bool one_shot) -> void * {
            auto *h = new handle;
            generic_iconv_state *st = Pair::open_local(h);
            st->conv_flags = flags;
            st->via_iconvstr = one_shot;
            return h;
          },
          [](void *cd, char **in, size_t *in_left, char **out, size_t *out_left) {
            return _generic_iconv(&static_cast<handle *>(cd)->st, in, in_left, out, out_left);
          },
          [](void *cd) { delete static_cast<handle *>(cd); }};
}

}  // namespace pair_loop

#endif
