// An allocator interposed in a test executable: calloc, malloc and free
// forward to the C library, and while armed the allocations called from a
// chosen range of code (the executable's own code, or the loaded segments of
// one shared object) are counted, tracked until freed, and the nth of them
// fails with ENOMEM. Allocations from anywhere else (the C library, the
// dynamic loader) pass untouched.
//
// Linking this into a program replaces its malloc, so it is a library of its
// own that only the tests which need it link.
#ifndef TESTS_SUPPORT_FAILING_ALLOCATOR_H
#define TESTS_SUPPORT_FAILING_ALLOCATOR_H

#include <cstdint>

namespace failing_allocator {

// False in builds whose sanitizer owns the allocator; nothing is interposed
// there and the tests that need it skip.
bool available();

// A range of code addresses [begin, end).
struct code_range {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

// The executable's own code (the module code when it is linked in).
code_range executable_code();
// The loaded segments of the shared object whose path ends in path_suffix
// (e.g. "/name.so"); an empty range when no such object is loaded.
code_range loaded_object(const char *path_suffix);

// Allocations called from this range are the ones counted (none until set).
void count_calls_from(code_range range);

// Starts counting calls afresh; the fail_nth counted allocation from now
// fails (0: none fails). Blocks stay tracked until freed, across arms.
void arm(long fail_nth);
// Stops counting and failing; the figures below stay readable.
void disarm();

// Counted allocation calls since arm, the failed one included.
long calls();
// Counted blocks allocated while armed and not freed yet.
long live();

}  // namespace failing_allocator

#endif
