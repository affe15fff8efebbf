#include "bench/timing.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace bench {
namespace {

using clock_type = std::chrono::steady_clock;

// Results of run() flow here so that the compiler keeps the work.
volatile long sink;

// Seconds taken by n calls of run(), or a negative value if one failed.
double time_runs(timed_case &c, size_t n) {
  long total = 0;
  const auto start = clock_type::now();
  for (size_t i = 0; i < n; ++i) {
    const long r = c.run();
    if (r < 0) return -1;
    total += r;
  }
  const auto stop = clock_type::now();
  sink = total;
  return std::chrono::duration<double>(stop - start).count();
}

void calibrate(timed_case &c, double min_seconds) {
  // One untimed run first, so that what only the first run pays (faults on
  // the pages of the shared output buffer it is the first to write, lazy
  // symbol binding) does not shorten the calibrated samples.
  if (time_runs(c, 1) < 0) {
    c.failed = true;
    if (c.failure.empty()) c.failure = "conversion failed";
    return;
  }
  size_t n = 1;
  for (;;) {
    const double t = time_runs(c, n);
    if (t < 0) {
      c.failed = true;
      if (c.failure.empty()) c.failure = "conversion failed";
      return;
    }
    if (t >= min_seconds / 4) {
      c.iterations = std::max<size_t>(1, static_cast<size_t>(std::ceil(n * min_seconds / t)));
      return;
    }
    n *= 4;
  }
}

}  // namespace

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void measure(std::vector<timed_case> &cases, const timing_plan &plan) {
  for (auto &c : cases) calibrate(c, plan.min_sample_seconds);
  for (int round = 0; round < plan.repetitions; ++round) {
    for (auto &c : cases) {
      if (c.failed) continue;
      const double t = time_runs(c, c.iterations);
      if (t < 0) {
        c.failed = true;
        c.failure = "conversion failed while sampling";
        continue;
      }
      c.seconds_per_run.push_back(t / static_cast<double>(c.iterations));
    }
  }
}

}  // namespace bench
