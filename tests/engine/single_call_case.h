// Table cases of one conversion call on a fresh handle: flags, input and
// output room, and what the call must return, write and consume.
#ifndef TESTS_ENGINE_SINGLE_CALL_CASE_H
#define TESTS_ENGINE_SINGLE_CALL_CASE_H

#include <cstddef>
#include <ostream>
#include <string>

#include "tests/engine/engine_support.h"

namespace engine_test {

struct single_call_case {
  const char *name;
  int flags;
  std::string input;
  size_t room;
  int error;  // expected errno; 0 means the call returns 0
  std::string written;
  size_t consumed;
};

inline void PrintTo(const single_call_case &c, std::ostream *os) { *os << c.name; }

// Opens a handle with the case's flags, makes the call and checks it.
void run_single_call(const entry_points &ep, const single_call_case &c);

}  // namespace engine_test

#endif
