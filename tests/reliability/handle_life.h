// One life of a handle through a loaded module, as the leak tests repeat it:
// opened with or without flags, converting (illegal input and codes held by
// restoration included), a plain reset, new flags, converting again,
// sometimes a flushing reset, closing (sometimes with codes still held), and
// a one-shot conversion that ends inside a character.
#ifndef TESTS_RELIABILITY_HANDLE_LIFE_H
#define TESTS_RELIABILITY_HANDLE_LIFE_H

#include "tests/reliability/reference_model.h"
#include "tests/support/entry_points.h"

namespace big5p_reliability {

// The i-th life: i chooses the open call, the flags and whether to flush.
// Returns false when the handle could not be opened.
bool live_one_handle(const big5p_test::entry_points &ep, big5p_reference::direction d, long i);

// Blocks a life allocates: the handle record and the UCS-2 byte-order
// record, twice (the handle and the one-shot conversion's own).
inline constexpr long ALLOCATIONS_PER_LIFE = 4;

}  // namespace big5p_reliability

#endif
