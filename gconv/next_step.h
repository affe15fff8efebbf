// Finding the callable conversion function of the step after ours in a
// chain. The C library stores the function of a step that lives in a shared
// object pointer-mangled, so it cannot be called as it stands.
#ifndef GCONV_NEXT_STEP_H
#define GCONV_NEXT_STEP_H

#include <gconv.h>

// The function of `next`, or null when it cannot be recovered. `own` is our
// own step; `own_fct` and `own_init` are the addresses of our gconv and
// gconv_init, which tell how the C library mangled our own step's pointers.
__gconv_fct big5p_next_step_function(const __gconv_step *own, const __gconv_step *next,
                                     __gconv_fct own_fct, __gconv_init_fct own_init);

#endif
