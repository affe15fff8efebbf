/*
 * Turns a single-call case into a script of one convert step, leaving the checks to run_script.
 */
#include "tests/engine/single_call_case.h"

namespace engine_test {

void run_single_call(const entry_points &ep, const single_call_case &c) {
  run_script(ep,
             {c.name, c.flags, {convert_step(c.input, c.room, c.error, c.written, c.consumed)}});
}

}  // namespace engine_test
