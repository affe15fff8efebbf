// An allocator interposed in a test executable: calloc, malloc and free
// forward to the C library, and while armed the allocations that the
// executable's own code makes (the module code is linked into it) are
// counted, tracked until freed, and the nth of them fails with ENOMEM.
// Allocations by the C library and the dynamic loader pass untouched.
#ifndef TESTS_MODULE_FAILING_ALLOCATOR_H
#define TESTS_MODULE_FAILING_ALLOCATOR_H

namespace failing_allocator {

// False in builds whose sanitizer owns the allocator; nothing is interposed
// there and the tests that need it skip.
bool available();

// Starts counting afresh; the fail_nth counted allocation fails (0: none).
void arm(int fail_nth);
// Stops counting; the figures below stay readable.
void disarm();

// Allocation calls counted since arm, the failed one included.
int calls();
// Allocations made since arm that have not been freed.
int live();

}  // namespace failing_allocator

#endif
