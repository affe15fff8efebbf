// big5p_gconv_bench: the gconv module BIG5PLUS through the system iconv(3)
// against the system's own BIG5 (and CP950) on the same plain Big5 text, to
// UTF-8 and back, measured side by side: one iconv() call per 12-byte
// string with the descriptor kept open, iconv_open+iconv+iconv_close per
// string, and one large buffer.
//
//   big5p_gconv_bench [--gconv-dir DIR] [--size-mib N] [--repetitions N]
//                     [--min-sample-ms N] [--catalogs DIR]
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/report.h"
#include "bench/timing.h"
#include "bench/workloads.h"

namespace {

using namespace bench;

const iconv_t NO_CD = reinterpret_cast<iconv_t>(-1);
const size_t FAILED = static_cast<size_t>(-1);
constexpr size_t STRING_BYTES = 12;
constexpr size_t STRING_COUNT = 4096;

struct options {
  std::string gconv_dir = BENCH_GCONV_DIR;
  std::string catalogs = "/usr/share/locale/zh_TW/LC_MESSAGES";
  timing_plan plan;
  size_t min_bytes = 100u * 1000 * 1000;
};

bool parse(int argc, char **argv, options *o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--gconv-dir")
      o->gconv_dir = v;
    else if (a == "--catalogs")
      o->catalogs = v;
    else if (a == "--size-mib")
      o->min_bytes = static_cast<size_t>(std::atof(v.c_str()) * (1u << 20));
    else if (a == "--repetitions")
      o->plan.repetitions = std::atoi(v.c_str());
    else if (a == "--min-sample-ms")
      o->plan.min_sample_seconds = std::atof(v.c_str()) / 1000;
    else
      return false;
  }
  return argc % 2 == 1 && o->plan.repetitions > 0;
}

// Cuts the text into strings of STRING_BYTES bytes each, at character
// boundaries of Big5 (a byte from 0x81 starts a two-byte character).
std::vector<std::string> twelve_byte_strings(const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size() && out.size() < STRING_COUNT;) {
    const size_t len = static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
    if (i + len - start > STRING_BYTES) {
      if (i - start == STRING_BYTES) out.push_back(text.substr(start, i - start));
      start = i;
    }
    i += len;
  }
  return out;
}

// Converts the input on cd in one call (plus the reset); output bytes or -1.
long convert(iconv_t cd, const std::string &input, std::string *output) {
  char *in = const_cast<char *>(input.data());
  size_t in_left = input.size();
  char *out = output->data();
  size_t out_left = output->size();
  if (iconv(cd, &in, &in_left, &out, &out_left) == FAILED || in_left != 0) return -1;
  if (iconv(cd, nullptr, nullptr, &out, &out_left) == FAILED) return -1;
  return static_cast<long>(output->size() - out_left);
}

struct state {
  iconv_t cd = NO_CD;
  std::string output;
  ~state() {
    if (cd != NO_CD) iconv_close(cd);
  }
};

timed_case buffer_case(const char *from, const char *to, const std::string &input, bool ours) {
  auto s = std::make_shared<state>();
  s->cd = iconv_open(to, from);
  s->output.resize(input.size() * 4 + 64);
  timed_case c = make_case(std::string(from) + " -> " + to, ours ? "ours" : "glibc",
                           static_cast<double>(input.size()));
  if (s->cd == NO_CD) {
    c.failed = true;
    c.failure = "iconv_open failed";
    return c;
  }
  c.run = [s, &input] { return convert(s->cd, input, &s->output); };
  return c;
}

// One iconv() call per string on a descriptor kept open (no reset: the
// character sets here have no shift state).
timed_case strings_one_cd(const char *from, const char *to, const std::vector<std::string> &strings,
                          bool ours) {
  auto s = std::make_shared<state>();
  s->cd = iconv_open(to, from);
  s->output.resize(STRING_BYTES * 4 + 64);
  timed_case c = make_case(std::string(from) + " -> " + to + ", descriptor kept open",
                           ours ? "ours" : "glibc", static_cast<double>(strings.size()));
  if (s->cd == NO_CD) {
    c.failed = true;
    c.failure = "iconv_open failed";
    return c;
  }
  c.run = [s, &strings]() -> long {
    long bytes = 0;
    for (const auto &str : strings) {
      char *in = const_cast<char *>(str.data());
      size_t in_left = str.size();
      char *out = s->output.data();
      size_t out_left = s->output.size();
      if (iconv(s->cd, &in, &in_left, &out, &out_left) == FAILED) return -1;
      bytes += static_cast<long>(s->output.size() - out_left);
    }
    return bytes;
  };
  return c;
}

timed_case strings_open_convert_close(const char *from, const char *to,
                                      const std::vector<std::string> &strings, bool ours) {
  auto s = std::make_shared<state>();
  s->output.resize(STRING_BYTES * 4 + 64);
  timed_case c = make_case(std::string(from) + " -> " + to + ", open+convert+close",
                           ours ? "ours" : "glibc", static_cast<double>(strings.size()));
  c.run = [s, &strings, from, to]() -> long {
    long bytes = 0;
    for (const auto &str : strings) {
      const iconv_t cd = iconv_open(to, from);
      if (cd == NO_CD) return -1;
      const long r = convert(cd, str, &s->output);
      iconv_close(cd);
      if (r < 0) return -1;
      bytes += r;
    }
    return bytes;
  };
  return c;
}

// The whole input converted once; empty when it fails.
std::string converted(const char *from, const char *to, const std::string &input) {
  state s;
  s.cd = iconv_open(to, from);
  s.output.resize(input.size() * 4 + 64);
  if (s.cd == NO_CD) return "";
  const long n = convert(s.cd, input, &s.output);
  return n < 0 ? "" : s.output.substr(0, static_cast<size_t>(n));
}

size_t total_bytes(const std::vector<std::string> &strings) {
  size_t n = 0;
  for (const auto &s : strings) n += s.size();
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  options o;
  if (!parse(argc, argv, &o)) {
    std::puts(
        "usage: big5p_gconv_bench [--gconv-dir DIR] [--size-mib N] [--repetitions N]\n"
        "                         [--min-sample-ms N] [--catalogs DIR]");
    return 2;
  }
  // The C library reads its module configuration at the first iconv_open.
  setenv("GCONV_PATH", o.gconv_dir.c_str(), 1);
  std::printf("gconv module: %s/BIG5PLUS.so (GCONV_PATH)\n", o.gconv_dir.c_str());

  std::string note;
  const workloads w = build_workloads(o.catalogs, o.min_bytes, &note);
  std::printf("text: %s\n", w.source.c_str());
  if (!note.empty()) std::printf("note: %s\n", note.c_str());
  std::printf(
      "timing: median of %d samples per case, each >= %.0f ms, cases interleaved;\n"
      "        ours/this is the median over the rounds of the two samples' ratio\n",
      o.plan.repetitions, o.plan.min_sample_seconds * 1000);

  // The peers read the same bytes; their tables map a few codes differently
  // (the text holds only codes the system's BIG5 reads), which the notes
  // show, so that equal output is not taken for granted.
  const std::string utf8 = converted("BIG5PLUS", "UTF-8", w.text);
  for (const char *peer : {"BIG5", "CP950"}) {
    const std::string theirs = converted(peer, "UTF-8", w.text);
    if (theirs != utf8)
      std::printf("note: %s -> UTF-8 differs from BIG5PLUS -> UTF-8 (%zu vs %zu bytes)\n", peer,
                  theirs.size(), utf8.size());
  }
  const std::string back = converted("UTF-8", "BIG5PLUS", utf8);
  if (back != w.text)
    std::printf("note: UTF-8 -> BIG5PLUS does not give the text back (%zu vs %zu bytes)\n",
                back.size(), w.text.size());

  const std::vector<std::string> strings = twelve_byte_strings(w.text);
  auto run = [&](group g) {
    measure(g.cases, o.plan);
    check_and_release(g);
    print_group(g);
    std::fflush(stdout);
  };
  {
    group g = make_group("gconv_call",
                         "One iconv() call per 12-byte string, descriptor kept open (" +
                             std::to_string(strings.size()) + " strings)",
                         work_kind::strings, total_bytes(strings));
    g.same_input = false;
    g.cases.push_back(strings_one_cd("BIG5PLUS", "UTF-8", strings, true));
    g.cases.push_back(strings_one_cd("BIG5", "UTF-8", strings, false));
    g.cases.push_back(strings_one_cd("CP950", "UTF-8", strings, false));
    run(std::move(g));
  }
  {
    group g = make_group("gconv_open_call_close",
                         "iconv_open+iconv+iconv_close per 12-byte string (" +
                             std::to_string(strings.size()) + " strings)",
                         work_kind::strings, total_bytes(strings));
    g.same_input = false;
    g.cases.push_back(strings_open_convert_close("BIG5PLUS", "UTF-8", strings, true));
    g.cases.push_back(strings_open_convert_close("BIG5", "UTF-8", strings, false));
    run(std::move(g));
  }
  {
    group g = make_group("gconv_text", "Plain Big5 text to UTF-8, one large buffer",
                         work_kind::bytes, w.text.size());
    g.same_input = false;
    g.cases.push_back(buffer_case("BIG5PLUS", "UTF-8", w.text, true));
    g.cases.push_back(buffer_case("BIG5", "UTF-8", w.text, false));
    g.cases.push_back(buffer_case("CP950", "UTF-8", w.text, false));
    run(std::move(g));
  }
  {
    // UTF-8 text every encoder writes: the messages whose characters all
    // three write, repeated to the size of the text.
    std::string shared_unit;
    for (const auto &message : w.strings) {
      const std::string u = converted("BIG5PLUS", "UTF-8", message);
      if (u.empty()) continue;
      bool writable = true;
      for (const char *code : {"BIG5PLUS", "BIG5", "CP950"})
        writable = writable && !converted("UTF-8", code, u).empty();
      if (writable) shared_unit += u;
    }
    std::string shared;
    while (!shared_unit.empty() && shared.size() < w.text.size()) shared += shared_unit;
    group g = make_group("gconv_text_back", "UTF-8 text all three write, to each, one large buffer",
                         work_kind::bytes, shared.size());
    g.same_input = false;
    g.cases.push_back(buffer_case("UTF-8", "BIG5PLUS", shared, true));
    g.cases.push_back(buffer_case("UTF-8", "BIG5", shared, false));
    g.cases.push_back(buffer_case("UTF-8", "CP950", shared, false));
    if (converted("UTF-8", "BIG5PLUS", shared) != converted("UTF-8", "BIG5", shared))
      g.notes.push_back("BIG5PLUS and BIG5 write different bytes for this text");
    run(std::move(g));
  }
  return 0;
}
