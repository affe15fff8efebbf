/*
 * Turns the samples in a group's cases into speeds, ratios and output checks, then writes them as
 * a terminal table or as JSON. Medians and ratios are worked out afresh from seconds_per_run each
 * time, so both outputs rest on the same samples. check_and_release must come after the timing,
 * because it drops the callables, and before the printing, because it fills the verdicts shown
 * there. The ratios compare each case with the first of our cases that has not failed.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace bench {
namespace {

// Megabytes are decimal: 4,000,000 input bytes in 0.002 s give 2000 MB/s. A time of zero gives 0
// instead of a division by zero.
double mb_per_s(const group &g, double seconds) {
  return seconds > 0 ? static_cast<double>(g.input_bytes) / 1e6 / seconds : 0;
}

// The figure the table shows first: MB/s for bytes, ns per unit otherwise.
double figure(const group &g, const timed_case &c, double seconds) {
  if (g.kind == work_kind::bytes) return mb_per_s(g, seconds);
  // For example, 0.002 s for a run of 1000 strings is 2000 ns per string.
  return seconds * 1e9 / c.work_per_run;
}

const char *figure_unit(const group &g) {
  switch (g.kind) {
    case work_kind::bytes:
      return "MB/s";
    case work_kind::strings:
      return "ns/string";
    case work_kind::ops:
      return "ns/op";
  }
  return "";
}

// How theirs compares with mine.
std::string agreement(const std::u16string &mine, const std::u16string &theirs) {
  // Unequal lengths are reported without comparing units, which also keeps the loop below within
  // both strings.
  if (mine.size() != theirs.size())
    return "length " + std::to_string(theirs.size()) + " vs " + std::to_string(mine.size());
  size_t differing = 0;
  for (size_t i = 0; i < mine.size(); ++i) differing += mine[i] != theirs[i];
  return differing == 0 ? "same output" : std::to_string(differing) + " units differ";
}

std::string json_escape(const std::string &s) {
  std::string out;
  for (const char ch : s) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the control character
    // test below; as unsigned they are copied through, leaving UTF-8 text intact.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

const char *kind_name(work_kind k) {
  switch (k) {
    case work_kind::bytes:
      return "bytes";
    case work_kind::strings:
      return "strings";
    case work_kind::ops:
      return "ops";
  }
  return "";
}

}  // namespace

group make_group(std::string key, std::string title, work_kind kind, size_t input_bytes) {
  group g;
  g.key = std::move(key);
  g.title = std::move(title);
  g.kind = kind;
  g.input_bytes = input_bytes;
  return g;
}

double speed(const timed_case &c) {
  if (c.failed || c.seconds_per_run.empty()) return 0;
  const double m = median(c.seconds_per_run);
  return m > 0 ? c.work_per_run / m : 0;
}

// The pointer refers into g.cases, so adding cases to the group can invalidate it.
const timed_case *primary_ours(const group &g) {
  for (const auto &c : g.cases)
    if (c.peer == "ours" && !c.failed) return &c;
  return nullptr;
}

double ratio_between(const timed_case &a, const timed_case &b) {
  if (a.failed || b.failed || a.seconds_per_run.empty() || b.seconds_per_run.empty()) return 0;
  // Without equal sample counts the rounds can't be paired, so the two median speeds are divided
  // instead.
  if (a.seconds_per_run.size() != b.seconds_per_run.size()) {
    const double theirs = speed(b);
    return theirs > 0 ? speed(a) / theirs : 0;
  }
  // The samples of one round were taken one right after the other, so their
  // ratio is little disturbed by a change in the machine's load; the median
  // is taken over the rounds.
  std::vector<double> ratios;
  for (size_t i = 0; i < b.seconds_per_run.size(); ++i) {
    // Time per unit of work, so cases with different work_per_run compare fairly. With 1000 units
    // each, 0.002 s for a and 0.006 s for b give a ratio of 3: a is three times as fast.
    const double mine = a.seconds_per_run[i] / a.work_per_run;
    const double theirs = b.seconds_per_run[i] / b.work_per_run;
    if (mine > 0) ratios.push_back(theirs / mine);
  }
  return median(ratios);
}

double ratio_to(const group &g, const timed_case &c) {
  const timed_case *ours = primary_ours(g);
  return ours != nullptr ? ratio_between(*ours, c) : 0;
}

void check_and_release(group &g) {
  const timed_case *ours = primary_ours(g);
  // The run comes last in the condition, so it happens only when there is an output to compare,
  // and the output is read straight after it.
  if (g.same_input && ours != nullptr && ours->last_output && ours->run() >= 0) {
    const std::u16string mine = ours->last_output();
    for (auto &c : g.cases) {
      if (&c == ours || c.failed || !c.last_output) continue;
      // A failure here changes only the verdict; the case keeps its timing figures and is not
      // marked failed.
      c.check = c.run() >= 0 ? agreement(mine, c.last_output()) : "failed on the check run";
    }
  }
  for (auto &c : g.cases) {
    // Dropping the callables frees whatever they captured, so the group can't be measured again.
    c.run = nullptr;
    c.last_output = nullptr;
  }
}

void print_group(const group &g) {
  std::printf("\n== %s ==\n", g.title.c_str());
  for (const auto &n : g.notes) std::printf("   %s\n", n.c_str());
  const bool strings = g.kind == work_kind::strings;
  std::printf("   %-58s %12s %10s %10s%s %9s  %s\n", "case", figure_unit(g), "min", "max",
              strings ? "       MB/s" : "", "ours/this", "check");
  for (const auto &c : g.cases) {
    if (c.failed) {
      std::printf("   %-58s  skipped: %s\n", c.label.c_str(), c.failure.c_str());
      continue;
    }
    // These are the shortest and longest times; figure() turns them into the shown unit, which
    // reverses their order for MB/s.
    const auto [lo, hi] = std::minmax_element(c.seconds_per_run.begin(), c.seconds_per_run.end());
    const double m = median(c.seconds_per_run);
    // For MB/s the fastest sample is the maximum; for times the minimum.
    double a = figure(g, c, *lo), b = figure(g, c, *hi);
    if (a > b) std::swap(a, b);
    std::printf("   %-58s %12.1f %10.1f %10.1f", c.label.c_str(), figure(g, c, m), a, b);
    if (strings) std::printf(" %10.1f", mb_per_s(g, m));
    // Above 1 means our primary case is faster than this one; the primary case itself shows 1.00x.
    const double r = ratio_to(g, c);
    std::printf(" %8.2fx  %s\n", r, c.check.c_str());
  }
}

bool write_json(const std::string &path, const std::vector<group> &groups,
                const std::vector<std::string> &notes) {
  // The whole document is built in memory first, so the file is opened only once the text is
  // complete.
  std::ostringstream j;
  j << "{\n  \"units\": {\"MB\": 1000000, \"ratio\": \"our first case's speed / this case's "
       "speed, median over the rounds\"},\n";
  j << "  \"notes\": [";
  for (size_t i = 0; i < notes.size(); ++i)
    j << (i ? ", " : "") << '"' << json_escape(notes[i]) << '"';
  j << "],\n  \"groups\": [\n";
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const group &g = groups[gi];
    j << "    {\"key\": \"" << json_escape(g.key) << "\", \"title\": \"" << json_escape(g.title)
      << "\", \"work\": \"" << kind_name(g.kind) << "\", \"input_bytes\": " << g.input_bytes
      << ",\n     \"cases\": [\n";
    for (size_t ci = 0; ci < g.cases.size(); ++ci) {
      const timed_case &c = g.cases[ci];
      j << "       {\"label\": \"" << json_escape(c.label) << "\", \"peer\": \"" << c.peer << '"';
      // A failed case carries only its reason, with no figures, so a reader of the JSON must look
      // for "skipped" first.
      if (c.failed) {
        j << ", \"skipped\": \"" << json_escape(c.failure) << "\"}";
      } else {
        const double m = median(c.seconds_per_run);
        j << ", \"work_per_run\": " << number(c.work_per_run)
          << ", \"median_seconds_per_run\": " << number(m);
        // Bytes get MB/s only, ops get nanoseconds only, and strings get both.
        if (g.kind != work_kind::ops) j << ", \"median_mb_per_s\": " << number(mb_per_s(g, m));
        if (g.kind != work_kind::bytes)
          j << ", \"median_ns_per_item\": " << number(m * 1e9 / c.work_per_run);
        j << ", \"ratio_ours_to_this\": " << number(ratio_to(g, c)) << ", \"check\": \""
          << json_escape(c.check) << "\", \"seconds_per_run\": [";
        for (size_t k = 0; k < c.seconds_per_run.size(); ++k)
          j << (k ? ", " : "") << number(c.seconds_per_run[k]);
        j << "]}";
      }
      j << (ci + 1 < g.cases.size() ? ",\n" : "\n");
    }
    j << "     ]}" << (gi + 1 < groups.size() ? ",\n" : "\n");
  }
  j << "  ]\n}\n";
  std::error_code ignored;
  const auto parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent and needs no directory. An error here is ignored because
  // the file then fails to open, which the returned stream state reports.
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  std::ofstream out(path);
  out << j.str();
  return static_cast<bool>(out);
}

}  // namespace bench
