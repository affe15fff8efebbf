// The two pairs between BIG5+ and UTF-8 as the engine's loop bound at
// compile time (generic_iconv_bound_ops) over the codecs' operations: the
// plain loop, one character at a time, and the loop with the pair's run
// kernel at a given CPU level (modules/big5p_utf8/run.h,
// modules/utf8_big5p/run.h), or at the process's level. The kernels' proofs
// hold the one against the other, and the benchmark times both. Each
// including source gets its own copy (unnamed namespace), compiled with the
// module's options.
#ifndef MODULES_UTF8_RUN_PAIRS_H
#define MODULES_UTF8_RUN_PAIRS_H

#include <cstddef>

#include "encodings/BIG5+.h"
#include "encodings/BIG5+_ops.h"
#include "encodings/UTF-8.h"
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

// --- BIG5+ to UTF-8 ---------------------------------------------------------

using big5p_to_utf8_plain =
    generic_iconv_bound_ops<big5p_codec::read_big5p_char, big5p_codec::big5p_inc_to_ucs4,
                            utf8_codec::ucs4_to_utf8_inc, utf8_codec::output_utf8_char>;

template <cpu_level Level>
struct big5p_to_utf8_at : big5p_to_utf8_plain {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return big5p_utf8::convert_run_at(Level, st, in, in_left, out, out_left);
  }
};

struct big5p_to_utf8_run : big5p_to_utf8_plain {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return big5p_utf8::convert_run(st, in, in_left, out, out_left);
  }
};

template <typename Ops>
using big5p_to_utf8_pair = generic_iconv_pair<Ops, big5p_desc, utf8_desc>;

// --- UTF-8 to BIG5+ ---------------------------------------------------------

using utf8_to_big5p_plain =
    generic_iconv_bound_ops<utf8_codec::read_utf8_char, utf8_codec::utf8_inc_to_ucs4,
                            big5p_codec::ucs4_to_big5p_inc, big5p_codec::output_big5p_char>;

template <cpu_level Level>
struct utf8_to_big5p_at : utf8_to_big5p_plain {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return utf8_big5p::convert_run_at(Level, st, in, in_left, out, out_left);
  }
};

struct utf8_to_big5p_run : utf8_to_big5p_plain {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return utf8_big5p::convert_run(st, in, in_left, out, out_left);
  }
};

template <typename Ops>
using utf8_to_big5p_pair = generic_iconv_pair<Ops, utf8_desc, big5p_desc>;

}  // namespace
}  // namespace utf8_run_pairs

#endif
