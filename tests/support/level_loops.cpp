#include "tests/support/level_loops.h"

#include <utility>
#include <vector>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "encodings/UTF-8_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "modules/big5p_ucs2be_run.h"
#include "modules/big5p_utf8/run.h"
#include "modules/cpu_level.h"
#include "modules/ucs2be_big5p/run.h"
#include "modules/utf8_big5p/run.h"

namespace level_loops {
namespace {

using module_cpu::cpu_level;

// A pair's run kernel at a fixed level; RunAt is the kernel's
// convert_run_at.
template <cpu_level Level, auto RunAt>
struct run_at {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return RunAt(Level, st, in, in_left, out, out_left);
  }
};

template <typename From, typename To, auto RunAt, size_t... I>
pair_loops loops_of(const char *from, const char *to, std::index_sequence<I...>) {
  return {from,
          to,
          pair_loop::pair_side<generic_iconv_pair<From, To>>(),
          {pair_loop::pair_side<
              generic_iconv_pair<From, To, run_at<module_cpu::CPU_LEVELS[I], RunAt>>>()...}};
}

template <typename From, typename To, auto RunAt>
pair_loops loops_of(const char *from, const char *to) {
  return loops_of<From, To, RunAt>(from, to, std::make_index_sequence<LEVELS>());
}

const std::vector<pair_loops> &pairs() {
  static const std::vector<pair_loops> all = {
      loops_of<big5p_codec::ops, ucs2_codec::ops, big5p_ucs2be::convert_run_at>("BIG5+", "UCS-2BE"),
      loops_of<ucs2_codec::ops, big5p_codec::ops, ucs2be_big5p::convert_run_at>("UCS-2BE", "BIG5+"),
      loops_of<big5p_codec::ops, utf8_codec::ops, big5p_utf8::convert_run_at>("BIG5+", "UTF-8"),
      loops_of<utf8_codec::ops, big5p_codec::ops, utf8_big5p::convert_run_at>("UTF-8", "BIG5+"),
  };
  return all;
}

}  // namespace

std::span<const pair_loops> every_pair() { return pairs(); }

const pair_loops *find_pair(const std::string &from, const std::string &to) {
  for (const pair_loops &p : pairs())
    if (p.from == from && p.to == to) return &p;
  return nullptr;
}

}  // namespace level_loops
