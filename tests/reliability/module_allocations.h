// Counting and failing the allocations that the loaded module makes.
//
// malloc, calloc and free are interposed in the test program (the module's
// calls to them bind to the program's definitions) and forward to the C
// library. An allocation counts as the module's when it is called from the
// module's own code, found by its return address; the C library's and the
// dynamic loader's allocations pass untouched. Not available in sanitizer
// builds, whose runtime owns the allocator; nothing is interposed there.
#ifndef TESTS_RELIABILITY_MODULE_ALLOCATIONS_H
#define TESTS_RELIABILITY_MODULE_ALLOCATIONS_H

namespace module_allocations {

// Loads the module (if it is not loaded yet) and finds its code.
void find_module();

// Starts counting calls afresh; the fail_nth allocation from now fails
// with ENOMEM (0: none fails). Blocks stay tracked until freed.
void arm(long fail_nth);
// Stops counting and failing; the figures stay readable.
void disarm();

// Allocation calls by the module since arm, the failed one included.
long calls();
// Blocks the module allocated while armed and has not freed yet.
long live();

}  // namespace module_allocations

#endif
