// The BIG5+ to UCS-2BE run kernels alone (no module, no handle), on the
// benchmark's real text, against what the machine allows: a memcpy of the
// input's and of the output's size, and a conversion loop without any check
// (every byte taken for ASCII or a valid pair, as clean text is). Prints MB/s
// of input and, per case, input bytes, characters and pairs per core cycle
// (the core clock estimated at the start from a chain of dependent adds), so
// that the kernels can be set against a copy and against the pairs' table
// lookups alone (one at a time and with gathers). Never run by the tests.
//
// usage: big5p_ucs2be_kernel_bench [--catalogs DIR] [--size-mib N] [--repetitions N]
//                                  [--min-sample-ms N]
#include <x86intrin.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/report.h"
#include "bench/timing.h"
#include "bench/workloads.h"
#include "modules/big5p_ucs2be_run.h"

namespace {

using module_cpu::cpu_level;

// Time-stamp counter ticks per second, over 200 ms.
double tsc_rate() {
  const auto t0 = std::chrono::steady_clock::now();
  const uint64_t c0 = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const uint64_t c1 = __rdtsc();
  const auto t1 = std::chrono::steady_clock::now();
  return static_cast<double>(c1 - c0) / std::chrono::duration<double>(t1 - t0).count();
}

// Core clock cycles per second, estimated from a chain of dependent adds
// (one a cycle) over 100 ms: on a virtual machine or a loaded host it can
// differ from the time-stamp counter's rate.
double core_rate() {
  const auto t0 = std::chrono::steady_clock::now();
  uint64_t x = 0;
  constexpr long ADDS = 200'000'000;
  for (long i = 0; i < ADDS; ++i) __asm__ volatile("add $1, %0" : "+r"(x));
  const auto t1 = std::chrono::steady_clock::now();
  return static_cast<double>(ADDS) / std::chrono::duration<double>(t1 - t0).count();
}

// The characters of clean text: one per ASCII byte, one per pair.
size_t characters_of(const std::string &text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : 2;
  return n;
}

// The dense table's cell of every pair of clean text, in order.
std::vector<uint32_t> pair_cells(const std::string &text) {
  std::vector<uint32_t> cells;
  for (size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    cells.push_back(((b0 - 0x80u) << 8) | static_cast<unsigned char>(text[i + 1]));
    i += 2;
  }
  return cells;
}

// The pairs' table lookups alone, one at a time: what the pairs cost
// without finding them.
size_t look_up_cells(const std::vector<uint32_t> &cells, unsigned char *o) {
  for (const uint32_t cell : cells) {
    big5p_ucs2be::store_unit(o, big5p_ucs2be_tab[cell]);
    o += 2;
  }
  return cells.size();
}

// The same with eight-lane AVX2 gathers (as the avx512vbmi2 kernel looks
// them up).
__attribute__((target("avx2"))) size_t gather_cells(const std::vector<uint32_t> &cells,
                                                    unsigned char *o) {
  const __m256i low_halves = _mm256_set1_epi32(0xFFFF);
  size_t k = 0;
  for (; k + 16 <= cells.size(); k += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&cells[k]));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&cells[k + 8]));
    const auto *tab = reinterpret_cast<const int *>(big5p_ucs2be_tab);
    const __m256i ua = _mm256_and_si256(_mm256_i32gather_epi32(tab, a, 2), low_halves);
    const __m256i ub = _mm256_and_si256(_mm256_i32gather_epi32(tab, b, 2), low_halves);
    const __m256i units = _mm256_permute4x64_epi64(_mm256_packus_epi32(ua, ub), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + 2 * k), units);
  }
  for (; k < cells.size(); ++k) big5p_ucs2be::store_unit(o + 2 * k, big5p_ucs2be_tab[cells[k]]);
  return cells.size();
}

// The conversion with nothing checked: what is left of the work when the
// input is known clean.
size_t convert_unchecked(const unsigned char *p, const unsigned char *end, unsigned char *o) {
  unsigned char *const start = o;
  while (p < end) {
    const unsigned b0 = p[0];
    const bool pair = b0 >= 0x80;
    const uint16_t unit = pair ? big5p_ucs2be::pair_cell(b0, p[1]) : big5p_ucs2be::ascii_unit(b0);
    big5p_ucs2be::store_unit(o, unit);
    p += 1 + pair;
    o += 2;
  }
  return static_cast<size_t>(o - start);
}

// The run at a level over the whole text, as the module's bound loop runs it.
long run_at(cpu_level level, const std::string &text, std::vector<unsigned char> &out) {
  char *in = const_cast<char *>(text.data());
  size_t in_left = text.size();
  char *o = reinterpret_cast<char *>(out.data());
  size_t out_left = out.size();
  module_run::convert_blocks_and_characters(big5p_ucs2be::run_parts::blocks_of(level),
                                            big5p_ucs2be::convert_scalar, in, in_left, o, out_left);
  if (in_left != 0) return -1;
  return static_cast<long>(out.size() - out_left);
}

}  // namespace

int main(int argc, char **argv) {
  std::string catalogs = "/usr/share/locale/zh_TW/LC_MESSAGES";
  size_t min_bytes = 4u << 20;
  bench::timing_plan plan;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--catalogs") {
      catalogs = argv[i + 1];
    } else if (a == "--size-mib") {
      min_bytes = static_cast<size_t>(std::atof(argv[i + 1]) * (1u << 20));
    } else if (a == "--repetitions") {
      plan.repetitions = std::atoi(argv[i + 1]);
    } else if (a == "--min-sample-ms") {
      plan.min_sample_seconds = std::atof(argv[i + 1]) / 1000;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--catalogs DIR] [--size-mib N] [--repetitions N] "
                   "[--min-sample-ms N]\n",
                   argv[0]);
      return 2;
    }
  }
  std::string note;
  const bench::workloads w = bench::build_workloads(catalogs, min_bytes, &note);
  const std::string &text = w.text;
  const size_t chars = characters_of(text);
  const size_t out_bytes = 2 * chars;
  std::printf("text: %s%s%s\n%zu bytes, %zu characters, %zu bytes of UCS-2BE\n", w.source.c_str(),
              note.empty() ? "" : "; ", note.c_str(), text.size(), chars, out_bytes);

  std::vector<unsigned char> out(out_bytes + 64);
  std::vector<unsigned char> copy_source(out_bytes, 0x5A);
  const auto *in = reinterpret_cast<const unsigned char *>(text.data());

  bench::group g = bench::make_group("ucs2be_kernels", "BIG5+ -> UCS-2BE run kernels",
                                     bench::work_kind::bytes, text.size());
  auto add = [&g, &text](const std::string &label, std::function<long()> run) {
    bench::timed_case c = bench::make_case(label, "ours", static_cast<double>(text.size()));
    c.run = std::move(run);
    g.cases.push_back(std::move(c));
  };
  for (cpu_level level : module_cpu::CPU_LEVELS) {
    if (level > module_cpu::detected_cpu_level()) continue;
    add(std::string("run kernel, CPU level ") + module_cpu::cpu_level_name(level),
        [level, &text, &out] { return run_at(level, text, out); });
  }
  const std::vector<uint32_t> cells = pair_cells(text);
  add("the pairs' table lookups alone, one at a time",
      [&] { return static_cast<long>(look_up_cells(cells, out.data())); });
  if (module_cpu::detected_cpu_level() >= cpu_level::avx2)
    add("the pairs' table lookups alone, 8-lane gathers",
        [&] { return static_cast<long>(gather_cells(cells, out.data())); });
  add("no checks, one character at a time",
      [&] { return static_cast<long>(convert_unchecked(in, in + text.size(), out.data())); });
  add("memcpy of the input's size", [&] {
    std::memcpy(out.data(), copy_source.data(), text.size());
    return static_cast<long>(out[text.size() / 2]);
  });
  add("memcpy of the output's size", [&] {
    std::memcpy(out.data(), copy_source.data(), out_bytes);
    return static_cast<long>(out[out_bytes / 2]);
  });

  const double rate = tsc_rate();
  const double core = core_rate();
  bench::measure(g.cases, plan);
  bench::check_and_release(g);
  bench::print_group(g);
  std::printf(
      "\n   time-stamp counter %.3f GHz; core clock (dependent adds) %.3f GHz; "
      "cycles below are core cycles\n",
      rate / 1e9, core / 1e9);
  std::printf("   %-52s %14s %14s %14s\n", "case", "in bytes/cycle", "cycles/char", "cycles/pair");
  for (const bench::timed_case &c : g.cases) {
    const double bytes_per_second = bench::speed(c);
    if (bytes_per_second <= 0) continue;
    const double cycles = static_cast<double>(text.size()) / bytes_per_second * core;
    std::printf("   %-52s %14.2f %14.2f %14.2f\n", c.label.c_str(),
                static_cast<double>(text.size()) / cycles, cycles / static_cast<double>(chars),
                cycles / static_cast<double>(cells.size()));
  }
  return 0;
}
