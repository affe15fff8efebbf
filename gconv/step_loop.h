// The conversion loop of one direction of the adapter: what a gconv call
// runs between its input and its output buffer. Each direction builds the
// engine's state for the call on the stack (nothing is allocated, nothing
// loaded, nothing kept after the call) and converts through the engine's
// loop compiled for the direction's pair of operations.
#ifndef GCONV_STEP_LOOP_H
#define GCONV_STEP_LOOP_H

#include <cstddef>

// How a step meets input it cannot convert, from the step's flags.
struct step_loop_options {
  bool ignore_errors;  // skip it and count it (iconv -c, //IGNORE)
  bool transliterate;  // write a substitute, or "?", and count it (//TRANSLIT)
};

// Converts from *in up to in_end into *out up to out_end, one whole
// character at a time, and advances both pointers. Returns a gconv status:
//   __GCONV_EMPTY_INPUT        all input converted;
//   __GCONV_FULL_OUTPUT        the next character does not fit;
//   __GCONV_INCOMPLETE_INPUT   the input ends inside a character (*in at it);
//   __GCONV_ILLEGAL_INPUT      a character that cannot be converted at *in;
//                              or, when such characters were skipped and the
//                              input then ran out, at in_end;
//   __GCONV_ILLEGAL_DESCRIPTOR the engine failed in a way it never should.
// Deterministic: run again from the same start with out_end at a point the
// first run passed, it stops with __GCONV_FULL_OUTPUT exactly there. Each
// character skipped or substituted adds one to *irreversible.
using step_loop_fn = int (*)(const step_loop_options &options, const unsigned char **in,
                             const unsigned char *in_end, unsigned char **out,
                             unsigned char *out_end, size_t *irreversible);

#endif
