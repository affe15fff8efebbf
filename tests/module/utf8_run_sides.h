// The UTF-8 pairs' loops with their run kernels at a given CPU level and
// without them (modules/utf8_run_pairs.h), as sides for the bound-loop
// comparisons (bound_loop_support.h). Compiled with the module code's
// options, in a source of their own.
#ifndef TESTS_MODULE_UTF8_RUN_SIDES_H
#define TESTS_MODULE_UTF8_RUN_SIDES_H

#include "tests/module/bound_loop_support.h"

namespace bound_loop {

// BIG5+ to UTF-8: the loop with the kernel at level (a module_cpu::cpu_level
// as int), and the plain loop.
loop_sides big5p_to_utf8_sides(int level);
// UTF-8 to BIG5+: the same.
loop_sides utf8_to_big5p_sides(int level);

}  // namespace bound_loop

#endif
