// The two pairs between BIG5+ and UTF-8 as the engine's loop bound at
// compile time (generic_iconv_pair.h) over the codecs' records: the plain
// loop, one character at a time, and the loop with the pair's run kernel
// at a given CPU level (modules/big5p_utf8/run.h,
// modules/utf8_big5p/run.h), or at the process's level. The kernels' proofs
// hold the one against the other, and the benchmark times both. Each
// including source gets its own copy (unnamed namespace), compiled with the
// module's options.
#ifndef MODULES_UTF8_RUN_PAIRS_H
#define MODULES_UTF8_RUN_PAIRS_H

#include <cstddef>

#include "encodings/BIG5+_ops.h"
#include "encodings/BIG5+_ops.h"
#include "encodings/UTF-8_ops.h"
#include "encodings/UTF-8_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_driver.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "modules/big5p_utf8/run.h"
#include "modules/cpu_level.h"
#include "modules/utf8_big5p/run.h"

namespace utf8_run_pairs {
namespace {

using module_cpu::cpu_level;

// Each direction's pair over a run kernel: Pair<Plain> is the plain loop,
// Pair<At<level>> the loop with the kernel at that level, and the modules
// bind the kernel at the process's level (big5p_utf8::kernel,
// utf8_big5p::kernel).

// --- BIG5+ to UTF-8 ---------------------------------------------------------

using big5p_to_utf8_plain = generic_iconv_no_run;

template <cpu_level Level>
struct big5p_to_utf8_at {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return big5p_utf8::convert_run_at(Level, st, in, in_left, out, out_left);
  }
};

template <typename Run>
using big5p_to_utf8_pair = generic_iconv_pair<big5p_codec::ops, utf8_codec::ops, Run>;

// --- UTF-8 to BIG5+ ---------------------------------------------------------

using utf8_to_big5p_plain = generic_iconv_no_run;

template <cpu_level Level>
struct utf8_to_big5p_at {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return utf8_big5p::convert_run_at(Level, st, in, in_left, out, out_left);
  }
};

template <typename Run>
using utf8_to_big5p_pair = generic_iconv_pair<utf8_codec::ops, big5p_codec::ops, Run>;

}  // namespace
}  // namespace utf8_run_pairs

#endif
