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

// Blocks an open allocates: the handle record, and for a UCS-2BE module the
// UCS-2 byte-order record (UTF-8 keeps none).
inline long allocations_per_open(big5p_reference::direction d) {
  return big5p_reference::uses_utf8(d) ? 1 : 2;
}
// Blocks a life allocates: those of an open, twice (the handle and the
// one-shot conversion's own).
inline long allocations_per_life(big5p_reference::direction d) {
  return 2 * allocations_per_open(d);
}

}  // namespace big5p_reliability

#endif
