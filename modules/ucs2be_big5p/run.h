// Runs of ordinary characters converted from UCS-2BE to BIG5+ at once, for
// the UCS-2BE%BIG5+ module's bound conversion loop (convert_run of its
// operations; see generic_iconv_has_convert_run). Each character gives
// exactly what reading it with ucs2be_desc, translating it and writing it
// with big5p_desc would: a unit 0001-007F its byte, a unit with a BIG5+ code
// its lead and trail byte. Anything else (NUL, a unit without a code, a
// surrogate, FFFE and FFFF, an odd byte at the end of the input, output
// without room for the character) ends the run before it, for the loop's
// character-by-character path.
//
// At CPU levels with blocks (the process's level, chosen as for the other
// direction; see modules/cpu_level.h): at sse2, stretches of ASCII go
// through blocks of ASCII and everything else one unit at a time; from avx2
// up, blocks of any units with a code go through gathers from the direct
// table (modules/ucs2be_big5p/gather_x86.h) in the shape the block kernels
// share (modules/block_run.h), and what a block leaves goes one unit at a
// time.
#ifndef MODULES_UCS2BE_BIG5P_RUN_H
#define MODULES_UCS2BE_BIG5P_RUN_H

#include <cstddef>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_driver.h"
#include "modules/block_run.h"
#include "modules/cpu_level.h"
#include "modules/ucs2be_big5p/blocks_x86.h"
#include "modules/ucs2be_big5p/gather_x86.h"
#include "modules/ucs2be_big5p/scalar.h"

namespace ucs2be_big5p {
namespace {

using module_cpu::active_cpu_level;
using module_cpu::cpu_level;

using ascii_block_fn = size_t (*)(const unsigned char *&p, const unsigned char *end,
                                  unsigned char *&o, const unsigned char *o_end);

// The gather blocks of a level; none below avx2.
inline module_run::block_fn gather_blocks_of(cpu_level level) {
  switch (level) {
#if defined(__x86_64__)
    case cpu_level::avx2:
    case cpu_level::avx512:
      return convert_blocks_avx2;
    case cpu_level::avx512vbmi2:
      return convert_blocks_avx512vbmi2;
#endif
    default:
      return nullptr;
  }
}

// The units that start within limit bytes of p, one at a time (the
// character path of module_run's shape).
inline bool convert_scalar_within(const unsigned char *&p, const unsigned char *end,
                                  unsigned char *&o, const unsigned char *o_end, size_t limit) {
  return convert_scalar(p, end, o, o_end, (limit + 1) / 2);
}

// The ASCII blocks of sse2 and the unit-at-a-time path between them.
inline void convert_ascii_blocks_and_units(ascii_block_fn blocks, const unsigned char *&p,
                                           const unsigned char *end, unsigned char *&o,
                                           const unsigned char *o_end) {
  for (;;) {
    const size_t units = blocks(p, end, o, o_end);
    // What stopped the block path (or the rest of the input), a unit at a
    // time.
    const unsigned char *const before = p;
    if (!convert_scalar(p, end, o, o_end, units) || p == before) break;
  }
}

// The run at a given level (convert_run below uses the process's level).
inline bool convert_run_at(cpu_level level, generic_iconv_state *, char *&in, size_t &in_left,
                           char *&out, size_t &out_left) {
#if defined(__x86_64__)
  if (level == cpu_level::sse2) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(in);
    unsigned char *o = reinterpret_cast<unsigned char *>(out);
    convert_ascii_blocks_and_units(convert_ascii_blocks_sse2, p, p + in_left, o, o + out_left);
    return generic_iconv_end_run(p, o, in, in_left, out, out_left);
  }
#endif
  return module_run::convert_blocks_and_characters(gather_blocks_of(level), convert_scalar_within,
                                                   in, in_left, out, out_left);
}

inline bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                        size_t &out_left) {
  return convert_run_at(active_cpu_level(), st, in, in_left, out, out_left);
}

// The pair's run kernel (generic_iconv_pair.h).
struct kernel {
  static constexpr auto convert_run = ucs2be_big5p::convert_run;
};

}  // namespace
}  // namespace ucs2be_big5p

#endif
