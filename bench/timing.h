// Timing of benchmark cases: each case is calibrated to a minimum sample
// time, then all cases of a group are sampled in turn, round after round, so
// that a change in the machine's load falls on every case alike.
#ifndef BENCH_TIMING_H
#define BENCH_TIMING_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// One thing to time. run() does one unit of work (converts the whole
// workload once, or one open+close, ...) and returns a checksum-like count
// that keeps the work from being optimised away; it returns a negative value
// when the work failed.
struct timed_case {
  std::string label;  // what is measured, e.g. "system iconv BIG5"
  std::string peer;   // who: "ours", "glibc", "icu", "encoding_rs"
  std::function<long()> run;
  // The output of the last run() as UTF-16 code units, where the case can
  // tell (used to check that every converter did the same work).
  std::function<std::u16string()> last_output;
  double work_per_run = 0;              // input bytes, strings or operations per run()
  size_t iterations = 1;                // run() calls per sample, set by calibration
  std::vector<double> seconds_per_run;  // one entry per sample
  std::string check;  // how the output compares with our primary case's (report.h)
  bool failed = false;
  std::string failure;
};

inline timed_case make_case(std::string label, std::string peer, double work_per_run) {
  timed_case c;
  c.label = std::move(label);
  c.peer = std::move(peer);
  c.work_per_run = work_per_run;
  return c;
}

struct timing_plan {
  int repetitions = 11;             // samples per case
  double min_sample_seconds = 0.1;  // calibrated length of one sample
};

// Calibrates every case, then takes plan.repetitions samples of each,
// interleaved. A case whose run() fails is marked failed and not sampled.
void measure(std::vector<timed_case> &cases, const timing_plan &plan);

double median(std::vector<double> values);

}  // namespace bench

#endif
