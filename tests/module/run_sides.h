// Every pair with a run kernel as its loop with the kernel at a given CPU
// level and its plain loop without it, as sides for the bound-loop
// comparisons (bound_loop_support.h). Compiled with the module code's
// options, in a source of their own.
#ifndef TESTS_MODULE_RUN_SIDES_H
#define TESTS_MODULE_RUN_SIDES_H

#include "tests/module/bound_loop_support.h"

namespace bound_loop {

enum class kernel_pair { big5p_to_ucs2be, ucs2be_to_big5p, big5p_to_utf8, utf8_to_big5p };

// The pair's loop with its kernel at level (a module_cpu::cpu_level as
// int), and its plain loop.
loop_sides run_sides(kernel_pair pair, int level);

}  // namespace bound_loop

#endif
