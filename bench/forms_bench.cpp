// The pairs of BIG5+ and the Unicode forms at every CPU level the machine
// has, against the UCS-2BE pair of the same direction on the same text and
// against each pair's own plain loop (no run kernel), in one run with the
// cases interleaved (bench/timing.h), so that the ratios hold on a busy
// machine. The pairs come from the build's list (tests/support/level_loops.h);
// each run converts the whole text on a new handle.
//
// usage: big5p_forms_bench [--catalogs DIR] [--size-mib N] [--repetitions N]
//                          [--min-sample-ms N] [--levels a,b,...]
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "bench/workloads.h"
#include "modules/cpu_level.h"
#include "tests/support/level_loops.h"
#include "tests/support/machine_cpu_levels.h"

namespace {

using level_loops::pair_loops;

bool is_form(const std::string &name) {
  return name.rfind("UTF-16", 0) == 0 || name.rfind("UTF-32", 0) == 0 || name == "UCS-2LE" ||
         name == "UCS-2BE";
}

// One conversion of in on a new handle of loop: the bytes written, or -1.
long convert_once(const pair_loop::loop_side &loop, const std::string &in, std::string &out) {
  void *cd = loop.open(0, false);
  char *p = const_cast<char *>(in.data());
  size_t p_left = in.size();
  char *o = out.data();
  size_t o_left = out.size();
  const size_t r = loop.convert(cd, &p, &p_left, &o, &o_left);
  loop.convert(cd, nullptr, nullptr, &o, &o_left);
  loop.close(cd);
  if (r == static_cast<size_t>(-1) || p_left != 0) return -1;
  return static_cast<long>(out.size() - o_left);
}

}  // namespace

int main(int argc, char **argv) {
  std::string catalogs = "/usr/share/locale/zh_TW/LC_MESSAGES";
  size_t size_mib = 1;
  bench::timing_plan plan;
  plan.repetitions = 7;
  plan.min_sample_seconds = 0.05;
  std::string only_levels;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--catalogs") {
      catalogs = argv[i + 1];
    } else if (a == "--size-mib") {
      size_mib = std::strtoul(argv[i + 1], nullptr, 10);
    } else if (a == "--repetitions") {
      plan.repetitions = std::atoi(argv[i + 1]);
    } else if (a == "--min-sample-ms") {
      plan.min_sample_seconds = std::atof(argv[i + 1]) / 1000;
    } else if (a == "--levels") {
      only_levels = "," + std::string(argv[i + 1]) + ",";
    } else {
      std::fprintf(stderr,
                   "usage: %s [--catalogs DIR] [--size-mib N] [--repetitions N] "
                   "[--min-sample-ms N] [--levels a,b,...]\n",
                   argv[0]);
      return 2;
    }
  }
  std::string note;
  const bench::workloads w = bench::build_workloads(catalogs, size_mib << 20, &note);
  if (!note.empty()) std::printf("text: %s\n", note.c_str());
  std::printf("text: %s, %zu bytes of BIG5+\n", w.source.c_str(), w.text.size());

  // The inputs: the BIG5+ text, and each form's conversion of it.
  std::map<std::string, std::string> text_in;
  text_in["BIG5+"] = w.text;
  for (const pair_loops &p : level_loops::every_pair()) {
    if (p.from != "BIG5+" || !is_form(p.to)) continue;
    std::string out(p.max_output(w.text.size()), '\0');
    const long n = convert_once(p.plain, w.text, out);
    if (n < 0) {
      std::fprintf(stderr, "%s does not convert the text\n", p.name().c_str());
      return 1;
    }
    out.resize(static_cast<size_t>(n));
    text_in[p.to] = out;
  }

  const int best = machine_cpu::best_level();
  struct row {
    const pair_loops *pair;
    int level;  // -1: the plain loop
    size_t case_index;
  };
  std::vector<bench::timed_case> cases;
  std::vector<row> rows;
  std::vector<std::shared_ptr<std::string>> outputs;
  const auto add = [&](const pair_loops &p, int level) {
    const std::string &in = text_in[p.from == "BIG5+" ? std::string("BIG5+") : p.from];
    auto out = std::make_shared<std::string>(p.max_output(in.size()), '\0');
    outputs.push_back(out);
    const pair_loop::loop_side &loop = level < 0 ? p.plain : p.at[static_cast<size_t>(level)];
    const std::string label =
        p.name() +
        (level < 0 ? " plain"
                   : std::string(" ") + module_cpu::cpu_level_name(module_cpu::CPU_LEVELS[level]));
    bench::timed_case c = bench::make_case(label, "ours", static_cast<double>(in.size()));
    c.run = [&loop, &in, out] { return convert_once(loop, in, *out); };
    rows.push_back({&p, level, cases.size()});
    cases.push_back(std::move(c));
  };
  for (const pair_loops &p : level_loops::every_pair()) {
    const std::string form = p.from == "BIG5+" ? p.to : p.from;
    if (!is_form(form)) continue;
    add(p, -1);
    for (int level = 0; level <= best && level < static_cast<int>(level_loops::LEVELS); ++level) {
      const std::string name = module_cpu::cpu_level_name(module_cpu::CPU_LEVELS[level]);
      if (!only_levels.empty() && only_levels.find("," + name + ",") == std::string::npos) continue;
      add(p, level);
    }
  }
  bench::measure(cases, plan);

  // Seconds per run, by pair name and level.
  std::map<std::pair<std::string, int>, double> seconds;
  for (const row &r : rows) {
    const bench::timed_case &c = cases[r.case_index];
    if (c.failed) {
      std::printf("%s failed: %s\n", c.label.c_str(), c.failure.c_str());
      continue;
    }
    seconds[{r.pair->name(), r.level}] = bench::median(c.seconds_per_run);
  }
  std::printf("\n%-18s %-12s %10s %12s %12s\n", "pair", "level", "MB/s in", "vs UCS-2BE",
              "vs plain");
  for (const row &r : rows) {
    const auto it = seconds.find({r.pair->name(), r.level});
    if (it == seconds.end()) continue;
    const std::string &in = text_in[r.pair->from == "BIG5+" ? std::string("BIG5+") : r.pair->from];
    const std::string ucs2be = r.pair->from == "BIG5+" ? "BIG5+%UCS-2BE" : "UCS-2BE%BIG5+";
    const auto base = seconds.find({ucs2be, r.level});
    const auto plain = seconds.find({r.pair->name(), -1});
    const char *level =
        r.level < 0 ? "plain" : module_cpu::cpu_level_name(module_cpu::CPU_LEVELS[r.level]);
    // Ratios are of time for the same text: above 1 is faster.
    std::printf("%-18s %-12s %10.0f %11.2fx %11.2fx\n", r.pair->name().c_str(), level,
                static_cast<double>(in.size()) / it->second / 1e6,
                base != seconds.end() ? base->second / it->second : 0.0,
                plain != seconds.end() ? plain->second / it->second : 0.0);
  }
  return 0;
}
