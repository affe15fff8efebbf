// Reporting: a table per group of cases on the terminal, and the same
// figures as JSON.
#ifndef BENCH_REPORT_H
#define BENCH_REPORT_H

#include <cstddef>
#include <string>
#include <vector>

#include "bench/timing.h"

namespace bench {

// What one run() of a group's cases does, which decides the figures shown.
enum class work_kind {
  bytes,    // converts input_bytes: MB/s of input
  strings,  // converts the strings (work_per_run of them, input_bytes in all): ns per string and
            // MB/s
  ops,      // one operation: ns per operation
};

struct group {
  std::string key;    // machine-readable name
  std::string title;  // what the table shows
  work_kind kind = work_kind::bytes;
  size_t input_bytes = 0;
  std::vector<timed_case> cases;
  std::vector<std::string> notes;
  // Whether the cases convert the same input, so that their outputs can be
  // compared with ours.
  bool same_input = true;
};

// An empty group of cases.
group make_group(std::string key, std::string title, work_kind kind, size_t input_bytes);

// Median speed of c in work units per second (0 when it failed).
double speed(const timed_case &c);
// The first of our cases in the group, or null.
const timed_case *primary_ours(const group &g);
// a's speed over b's: the median over the rounds of the two samples' ratio.
double ratio_between(const timed_case &a, const timed_case &b);
// Our primary case's speed over c's speed, or 0.
double ratio_to(const group &g, const timed_case &c);

// After the timing: runs our primary case and then each other case once
// more and compares their outputs (all cases write into one shared buffer,
// so a case's output lasts only until the next case runs), puts the verdict
// in each case's check, then drops what the cases hold (handles, state,
// input copies), so that a measured group keeps only its figures.
void check_and_release(group &g);

void print_group(const group &g);
bool write_json(const std::string &path, const std::vector<group> &groups,
                const std::vector<std::string> &notes);

}  // namespace bench

#endif
