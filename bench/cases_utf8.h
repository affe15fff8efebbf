// The pairs between BIG5+ and UTF-8: our loop with its run kernel at every
// CPU level and without it (bench/utf8_loops.h), against the system iconv
// (BIG5 <-> UTF-8), ICU (windows-950-2000 <-> UTF-8, ucnv_convertEx on
// converters kept open) and encoding_rs (Big5 decode_to_utf8 /
// encode_from_utf8), on one line, one page and the whole text of the
// benchmark, as BIG5 and as the same text in UTF-8.
#ifndef BENCH_CASES_UTF8_H
#define BENCH_CASES_UTF8_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/report.h"
#include "bench/workloads.h"

namespace bench {

// The inputs: BIG5 (a line, a page, the text) and the same as UTF-8 (as
// the system iconv reads the BIG5; a byte it cannot read is left out).
struct utf8_inputs {
  std::string big5[3];
  std::string utf8[3];
  // The catalogue's strings, one call each: joined, and where each ends.
  std::string big5_lines;
  std::vector<size_t> big5_line_ends;
  std::string utf8_lines;
  std::vector<size_t> utf8_line_ends;
};

utf8_inputs make_utf8_inputs(const workloads &w);

// Groups utf8_decode_{line,page,text} (BIG5+ -> UTF-8) and
// utf8_encode_{line,page,text} (UTF-8 -> BIG5+), and utf8_decode_lines and
// utf8_encode_lines: every string of the catalogues converted in a call of
// its own, one after the other on one handle (a flushing reset after each
// for the system iconv). The cases refer to in,
// which must outlive them. encoding_rs rows come from the library at
// encoding_rs_path (bench/encoding_rs; none when it cannot be loaded, the
// reason in the groups' notes), rows per CPU level only with levels. Each
// of modules (a label and a directory of built modules) adds a row of its
// pair's module called through its _icv_iconv, as a framework loads it, in
// the same calls as our loop. Only the groups whose key wanted accepts are
// built.
std::vector<group> utf8_groups(const utf8_inputs &in, const std::string &encoding_rs_path,
                               bool levels,
                               const std::vector<std::pair<std::string, std::string>> &modules,
                               const std::function<bool(const std::string &)> &wanted);

// Our rows over the fastest peer of each of these groups.
void print_utf8_summary(const std::vector<group> &groups);

}  // namespace bench

#endif
