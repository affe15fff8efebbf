// big5p_bench: converts the same BIG5 input with our module (loaded as the
// shared object), the system iconv, ICU (its own Big5, and BIG5+ through the
// converter big5plus.cnv built from icu/big5plus.ucm) and encoding_rs, and
// prints MB/s and our speed as a ratio to each of them, measured side by
// side.
#include <dlfcn.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/cases.h"
#include "bench/cases_utf8.h"
#include "bench/report.h"
#include "bench/workloads.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/cpu_level.h"

namespace {

using namespace bench;

// The defaults come from build-time macros, apart from the catalogue directory and the numbers,
// and parse() overwrites only what the command line names, so a run without arguments measures the
// modules of the build itself.
struct options {
  std::string module_dir = BENCH_MODULE_DIR;
  std::string translit_module = BENCH_TRANSLIT_MODULE_PATH;
  std::string translit_fixture = BENCH_TRANSLIT_FIXTURE_PATH;
  std::string encoding_rs = BENCH_ENCODING_RS_PATH;
  std::string icu_data = BENCH_ICU_DATA_DIR;  // where ICU finds big5plus.cnv
  std::string catalogs = "/usr/share/locale/zh_TW/LC_MESSAGES";
  std::string json = BENCH_RESULTS_DIR "/latest.json";
  std::string only;                                       // comma-separated group keys; empty: all
  // One entry per --also, in command-line order, which is also the order of their rows in the
  // groups.
  std::vector<std::pair<std::string, std::string>> also;  // other builds: label, module dir
  timing_plan plan;
  // 4u << 20 is 4194304 bytes. --size-mib replaces it and takes fractions: 0.5 gives 524288.
  size_t min_bytes = 4u << 20;
  bool levels = true;  // rows for every CPU level of our block conversion
  // The --also builds (and levels) in the illegal-input and restoration
  // groups too, beside our default rows.
  bool also_rows_everywhere = false;
};

void usage() {
  std::puts(
      "usage: big5p_bench [--module-dir DIR] [--translit-module SO] [--translit-fixture SO]\n"
      "                   [--encoding-rs SO] [--icu-data DIR] [--catalogs DIR] [--json FILE]\n"
      "                   [--repetitions N] [--min-sample-ms N] [--size-mib N] [--only K,K]\n"
      "                   [--also LABEL=MODULE_DIR]...  (another build of our module, side by "
      "side)\n"
      "                   [--no-levels]  (no rows per CPU level of our block conversion)\n"
      "                   [--also-everywhere]  (--also and level rows in illegal, restore too)\n"
      "CPU levels: one row per level this machine has (modules/cpu_levels.def), each a copy\n"
      "of our module with BIG5P_CPU_LEVEL=<level>; the other rows use the best level unless\n"
      "BIG5P_CPU_LEVEL is set for the whole run\n"
      "groups: text ascii reverse extensions illegal restore strings oneshot12 open_close\n"
      "        open_close_resident utf8_decode_line utf8_decode_page utf8_decode_text\n"
      "        utf8_encode_line utf8_encode_page utf8_encode_text utf8_decode_lines\n"
      "        utf8_encode_lines");
}

// Fills *o from the command line. False means that main should print the usage and stop: for
// --help, an unknown argument, an option without its value, or a repetition count that is not
// positive. Options read before the failing one have already been stored in *o by then.
bool parse(int argc, char **argv, options *o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the current one and moves i past it, so the loop never sees a value
    // as an option. The next argument is taken whatever it looks like, even when it begins with
    // "--".
    auto value = [&](std::string *target) {
      if (i + 1 >= argc) return false;
      *target = argv[++i];
      return true;
    };
    // Holds a value that still has to be converted or split before it goes into the options.
    std::string n;
    bool ok = true;
    // The branches with && rely on falling through: when value() fails, or --also gets a value
    // without '=', no later name matches and the last else rejects the argument. --also splits at
    // the first '=', so A=/x=y gives label A and directory /x=y. --min-sample-ms is stored in
    // seconds, so 50 becomes 0.05.
    if (a == "--module-dir")
      ok = value(&o->module_dir);
    else if (a == "--translit-module")
      ok = value(&o->translit_module);
    else if (a == "--translit-fixture")
      ok = value(&o->translit_fixture);
    else if (a == "--encoding-rs")
      ok = value(&o->encoding_rs);
    else if (a == "--icu-data")
      ok = value(&o->icu_data);
    else if (a == "--catalogs")
      ok = value(&o->catalogs);
    else if (a == "--json")
      ok = value(&o->json);
    else if (a == "--only")
      ok = value(&o->only);
    else if (a == "--also" && (ok = value(&n)) && n.find('=') != std::string::npos)
      o->also.emplace_back(n.substr(0, n.find('=')), n.substr(n.find('=') + 1));
    else if (a == "--no-levels")
      o->levels = false;
    else if (a == "--also-everywhere")
      o->also_rows_everywhere = true;
    else if (a == "--help")
      return false;
    else if (a == "--repetitions" && (ok = value(&n)))
      o->plan.repetitions = std::atoi(n.c_str());
    else if (a == "--min-sample-ms" && (ok = value(&n)))
      o->plan.min_sample_seconds = std::atof(n.c_str()) / 1000;
    else if (a == "--size-mib" && (ok = value(&n)))
      o->min_bytes = static_cast<size_t>(std::atof(n.c_str()) * (1u << 20));
    else
      ok = false;
    if (!ok) return false;
  }
  // atoi gives 0 for text that is not a number, so "--repetitions abc" is refused here along with
  // zero and negative counts; a median needs at least one sample.
  return o->plan.repetitions > 0;
}

// Decides whether a group runs; an empty --only selects every group.
bool wanted(const options &o, const std::string &key) {
  if (o.only.empty()) return true;
  // The commas added on both sides make only whole keys match: with --only utf8_decode_text the
  // key "text" is not found, because ",text," does not occur in ",utf8_decode_text,". Blanks are
  // not trimmed, so in "text, ascii" the second key does not match. A key that names no group
  // selects nothing.
  return ("," + o.only + ",").find("," + key + ",") != std::string::npos;
}

// Formats a size for group titles in decimal megabytes, dividing by 1e6: 4194304 bytes print as
// "4.19 MB".
std::string mib(size_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(bytes) / 1e6);
  return buf;
}

// Sums the payload of a list of strings, without terminators; the string groups use it as their
// byte count and in their titles.
size_t total_bytes(const std::vector<std::string> &strings) {
  size_t n = 0;
  for (const auto &s : strings) n += s.size();
  return n;
}

// The peers on one large buffer.
void add_peers(group &g, const std::string &input, bool have_rs, bool have_big5plus) {
  // Two system tables are measured because BIG5 and CP950 are separate converters in iconv, and
  // each can have its own speed.
  g.cases.push_back(system_buffer("BIG5", "system iconv BIG5 -> UCS-2BE", input));
  g.cases.push_back(system_buffer("CP950", "system iconv CP950 -> UCS-2BE", input));
  g.cases.push_back(
      icu_convert_buffer(ICU_BIG5, "ICU ucnv_convert windows-950-2000 -> UTF-16BE", input));
  // The same ICU converter through its other interface: ucnv_convert goes from one named charset
  // to another, while ucnv_toUChars works on a converter already open and writes native UTF-16.
  g.cases.push_back(icu_to_uchars_buffer(ICU_BIG5, "ICU ucnv_toUChars windows-950-2000", input));
  // A peer that could not be set up gets no row at all, so the later ratios never meet a
  // placeholder for it.
  if (have_big5plus) {
    g.cases.push_back(
        icu_convert_buffer(ICU_BIG5PLUS, "ICU ucnv_convert big5plus -> UTF-16BE", input));
    g.cases.push_back(icu_to_uchars_buffer(ICU_BIG5PLUS, "ICU ucnv_toUChars big5plus", input));
  }
  if (have_rs) g.cases.push_back(encoding_rs_buffer("encoding_rs Big5 -> UTF-16", input));
}

// ICU finds big5plus.cnv in the directory given (ahead of any ICU_DATA of
// the caller's) before its first use; false with a reason when it cannot
// open the converter.
bool use_icu_big5plus(const std::string &dir, std::string *why) {
  // An empty directory is answered before the environment is touched, so ICU_DATA keeps the
  // caller's value in that case.
  if (dir.empty()) {
    *why =
        "the build made no big5plus.cnv (no makeconv, or BIG5P_BUILD_ICU=OFF); --icu-data DIR "
        "names one";
    return false;
  }
  // The old value is copied into path before setenv replaces it, as the pointer from getenv may
  // not outlive that call. With dir "/b" and ICU_DATA "/x" the result is "/b:/x"; an unset or
  // empty ICU_DATA gives just "/b", without a stray colon.
  const char *before = std::getenv("ICU_DATA");
  const std::string path = before != nullptr && *before ? dir + ":" + before : dir;
  setenv("ICU_DATA", path.c_str(), 1);
  UErrorCode err = U_ZERO_ERROR;
  // A trial open, to learn now whether the converter can be found and read, so that every later
  // group can rely on one flag.
  UConverter *cnv = ucnv_open(ICU_BIG5PLUS, &err);
  if (U_FAILURE(err)) {
    *why = std::string("ucnv_open(big5plus) with ICU_DATA=") + path + ": " + u_errorName(err);
    // There is nothing to close here, since ucnv_open returns no converter when it fails.
    return false;
  }
  ucnv_close(cnv);
  return true;
}

// Our module once per CPU level of its block conversion: a copy of the file
// per level (so each is loaded on its own), loaded with BIG5P_CPU_LEVEL set
// and converting once before it is unset again, which fixes the level for
// that copy.
bool load_at_level(const std::string &module_path, module_cpu::cpu_level level, module_api *api,
                   std::string *why) {
  namespace fs = std::filesystem;
  const char *name = module_cpu::cpu_level_name(level);
  // The process id keeps simultaneous runs apart, and the level name keeps the copies of one run
  // apart. The loader recognises a file it has already mapped and would hand back the same
  // instance, with its level already fixed, so each level needs a file of its own.
  const fs::path dir =
      fs::temp_directory_path() / ("big5p-bench-" + std::to_string(getpid()) + "-" + name);
  // The error_code overloads report instead of throwing. The result of this call is overwritten by
  // copy_file, which fails by itself when the directory is not there.
  std::error_code error;
  fs::create_directories(dir, error);
  // The copy keeps the module's own file name, so only the directory differs between levels.
  const fs::path copy = dir / fs::path(module_path).filename();
  fs::copy_file(module_path, copy, fs::copy_options::overwrite_existing, error);
  if (error) {
    *why = error.message();
    return false;
  }
  const char *before = std::getenv("BIG5P_CPU_LEVEL");
  // Copied into a string because the setenv below may invalidate what getenv returned.
  const std::string saved = before != nullptr ? before : "";
  setenv("BIG5P_CPU_LEVEL", name, 1);
  const bool loaded = load_module(copy.string(), api, why);
  // The conversion has to happen while BIG5P_CPU_LEVEL still holds this level; loading alone would
  // leave the choice to whatever the variable says at the first measured run. What the conversion
  // returns does not matter, only that it ran.
  if (loaded) {
    void *cd = api->open();
    char text[] = "level latched by the first run";
    // Twice the input is enough: the text has 30 bytes, which become 60 bytes of UCS-2BE, and the
    // buffer has 62. When the module is the UCS-2BE -> BIG5+ one, the same 30 bytes are read as 15
    // code units instead.
    char output[2 * sizeof text];
    char *in = text;
    // Leaves out the terminating zero.
    size_t in_left = sizeof text - 1;
    char *out = output;
    size_t out_left = sizeof output;
    // An open that fails skips the conversion, and the function still reports the module as
    // loaded.
    if (cd != failed_handle()) {
      api->iconv(cd, &in, &in_left, &out, &out_left);
      api->close(cd);
    }
  }
  // Puts back exactly what the caller had, also when that was an empty string; only a variable
  // that was not set before is removed. The modules loaded later therefore see the caller's
  // setting again.
  if (before != nullptr)
    setenv("BIG5P_CPU_LEVEL", saved.c_str(), 1);
  else
    unsetenv("BIG5P_CPU_LEVEL");
  fs::remove_all(dir, error);  // the loaded copy stays mapped
  return loaded;
}

// These labels are constants because the summary looks its rows up by label with find(). A text
// that differed between the row and the lookup would make the row count as not measured.
constexpr const char *SYSTEM_OPEN_CLOSE_LABEL = "system iconv_open+iconv_close";
constexpr const char *OURS_TRANSLIT_OPEN_CLOSE_LABEL =
    "ours, transliteration module present (looked up once)";
constexpr const char *DLOPEN_DEFAULT_LABEL = "dlopen+dlclose of the default (absent) path";
constexpr const char *DLOPEN_FIXTURE_LABEL = "dlopen+dlclose of the transliteration fixture";

// Returns the first case with exactly this label, or null. A failed case counts as absent, so the
// summary does not quote its time. The pointer goes into g.cases and holds only as long as that
// vector is not changed.
const timed_case *find(const group &g, const std::string &label) {
  for (const auto &c : g.cases)
    if (c.label == label && !c.failed) return &c;
  return nullptr;
}

// Median time per unit of work in nanoseconds: a median run of 0.05 s with a work_per_run of
// 1000000 gives 50. A null case or one without samples gives 0, which the summary tests for before
// it divides.
double ns(const timed_case *c) {
  return c != nullptr && !c->seconds_per_run.empty()
             ? median(c->seconds_per_run) * 1e9 / c->work_per_run
             : 0;
}

}  // namespace

// Works in a fixed order: load modules and peers, build the inputs, run the groups one after
// another, then print the summary and write the JSON. Bad options end with 2, and a default or
// --also module that does not load ends with 1. Peers, CPU levels and the transliteration variant
// are optional and only leave a note.
int main(int argc, char **argv) {
  options o;
  if (!parse(argc, argv, &o)) {
    usage();
    return 2;
  }
  std::vector<std::string> notes;

  // The host layer finds the module in this directory; the direct cases
  // load the same file.
  setenv("BIG5P_MODULE_DIR", o.module_dir.c_str(), 1);
  // Module files are named source%target.so, and the other builds are expected to use the same
  // names in their own directories.
  const std::string module_path = o.module_dir + "/BIG5+%UCS-2BE.so";
  module_api ours, ours_translit;
  std::string why;
  if (!load_module(module_path, &ours, &why)) {
    std::fprintf(stderr, "big5p_bench: cannot load our module %s: %s\n", module_path.c_str(),
                 why.c_str());
    return 1;
  }
  std::printf("our module: %s\n", module_path.c_str());
  std::printf("  large buffers: through the host layer (big5p_host iconv_open/iconv)\n");
  std::printf(
      "  short strings, open+close: the module's entry points called directly (the host\n"
      "  layer's dlopen+dlsym per open is shown in rows of its own)\n");
  // The additional rows of our module, first the --also builds and then the CPU levels. They hold
  // the BIG5+ -> UCS-2BE direction only, so the reverse group loads its own.
  std::vector<std::pair<std::string, module_api>> others;
  for (const auto &[label, dir] : o.also) {
    module_api api;
    // A build asked for by name must load, or the run stops before anything is timed; a comparison
    // without it would not be what the caller wanted.
    if (!load_module(dir + "/BIG5+%UCS-2BE.so", &api, &why)) {
      std::fprintf(stderr, "big5p_bench: cannot load %s: %s\n", dir.c_str(), why.c_str());
      return 1;
    }
    std::printf("  also: %s = %s\n", label.c_str(), dir.c_str());
    others.emplace_back(label, api);
  }
  const auto best_level = module_cpu::detected_cpu_level();
  std::printf("  CPU levels of the block conversion: this machine has up to %s\n",
              module_cpu::cpu_level_name(best_level));
  if (o.levels) {
    for (auto level : module_cpu::CPU_LEVELS) {
      // Relies on the enumerators being ordered from the lowest level to the highest. A level
      // above the detected one could use instructions this machine does not have.
      if (level > best_level) continue;
      module_api api;
      if (!load_at_level(module_path, level, &api, &why)) {
        notes.push_back(std::string("level ") + module_cpu::cpu_level_name(level) +
                        " not measured: " + why);
        continue;
      }
      // The summary recognises these rows by the prefix "ours, CPU level ", so the text must stay
      // the same there and here.
      others.emplace_back(std::string("ours, CPU level ") + module_cpu::cpu_level_name(level), api);
    }
  }
  // ours_translit may be used only where this flag is true; each group that has a row for it tests
  // the flag first.
  const bool have_translit_variant = load_module(o.translit_module, &ours_translit, &why);
  if (!have_translit_variant)
    notes.push_back("module variant with a transliteration fixture not measured: " + why);

  std::string rs_why;
  const bool have_rs = load_encoding_rs(o.encoding_rs, &rs_why);
  if (!have_rs) notes.push_back("encoding_rs skipped: " + rs_why);
  std::string icu_why;
  // Has to come before anything else opens an ICU converter, because it changes ICU_DATA and ICU
  // reads that when it first sets itself up.
  const bool have_big5plus = use_icu_big5plus(o.icu_data, &icu_why);
  if (have_big5plus)
    std::printf("ICU big5plus: big5plus.cnv from ICU_DATA=%s\n", std::getenv("ICU_DATA"));
  else
    notes.push_back("ICU big5plus skipped: " + icu_why);

  std::string note;
  workloads w = build_workloads(o.catalogs, o.min_bytes, &note);
  // Each large input is freed once the last group that reads it is done
  // (or at once when no group wanted reads it), so that the inputs held at
  // a time stay a few times the text.
  const auto release = [](std::string &input) { std::string().swap(input); };
  // Swapping with an empty temporary hands the storage back, while clear() would keep the
  // capacity. w.text is not released at all: the text, reverse, extensions, restore and UTF-8
  // groups all use it.
  if (!wanted(o, "ascii")) release(w.ascii);
  if (!wanted(o, "extensions")) release(w.text_with_extensions);
  if (!wanted(o, "illegal")) release(w.illegal);
  if (!note.empty()) notes.push_back(note);
  std::printf("text: %s\n", w.source.c_str());
  std::printf(
      "timing: median of %d samples per case, each >= %.0f ms, cases interleaved;\n"
      "        ours/this is the median over the rounds of the two samples' ratio\n",
      o.plan.repetitions, o.plan.min_sample_seconds * 1000);
  for (const auto &n : notes) std::printf("note: %s\n", n.c_str());

  // The other direction: the real text in UCS-2BE as the system iconv reads
  // it, so that every peer can write it back.
  module_api ours_reverse;
  const std::string reverse_path = o.module_dir + "/UCS-2BE%BIG5+.so";
  const bool have_reverse = load_module(reverse_path, &ours_reverse, &why);
  if (!have_reverse) notes.push_back("UCS-2BE -> BIG5+ not measured: " + why);
  std::string reverse_input;
  // The input is prepared only when the group will run, since it costs a whole pass over the text
  // and up to twice its size in memory.
  if (have_reverse && wanted(o, "reverse")) {
    iconv_t cd = iconv_open("UCS-2BE", "BIG5");
    // Two output bytes per input byte is the upper bound: a single-byte character takes 2 bytes in
    // UCS-2BE, and a double-byte one also takes 2. Output space therefore does not run out in the
    // loop below.
    reverse_input.resize(w.text.size() * 2);
    char *in = const_cast<char *>(w.text.data());
    size_t in_left = w.text.size();
    char *out = reverse_input.data();
    size_t out_left = reverse_input.size();
    // iconv moves all four pointers and counts up to the place where it stopped, so the loop drops
    // one byte there and continues from the next. A double-byte character cut off at the end also
    // returns -1 and is dropped in the same way. The in_left test ends the loop when the last byte
    // goes.
    while (in_left > 0 && iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) {
      ++in;  // a byte the system's BIG5 cannot read is left out
      --in_left;
    }
    // Cuts the buffer to what was written. For 'A', one double-byte character and 'B', 4 input
    // bytes reserve 8, 2 are left over, and 6 remain.
    reverse_input.resize(reverse_input.size() - out_left);
    iconv_close(cd);
  }

  // Finished groups are kept here in the order they ran, for the summary and the JSON.
  std::vector<group> groups;
  // Every group passes through here. The filter is repeated inside because some blocks below build
  // their group without asking wanted() first; the larger groups ask beforehand to avoid preparing
  // cases for nothing.
  auto run = [&](group g) {
    if (!wanted(o, g.key)) return;
    measure(g.cases, o.plan);
    check_and_release(g);
    print_group(g);
    // Shows each group as soon as it is done, even when the output goes to a file or pipe and is
    // buffered in blocks.
    std::fflush(stdout);
    // The move must come last, as g is empty of cases afterwards.
    groups.push_back(std::move(g));
  };

  if (wanted(o, "text")) {
    group g = make_group("text", "Real text, one large buffer (" + mib(w.text.size()) + ")",
                         work_kind::bytes, w.text.size());
    g.cases.push_back(host_buffer("ours BIG5+ -> UCS-2BE (host layer)", w.text, 0,
                                  illegal_handling::policy_flags));
    // Same module file as the row above but without the host layer, so the difference between the
    // two rows is what that layer costs on a large buffer.
    g.cases.push_back(ours_buffer(ours, "ours, module's _icv_iconv called directly", w.text, 0,
                                  illegal_handling::policy_flags));
    for (const auto &[label, api] : others)
      g.cases.push_back(ours_buffer(api, label, w.text, 0, illegal_handling::policy_flags));
    add_peers(g, w.text, have_rs, have_big5plus);
    run(std::move(g));
  }
  if (wanted(o, "ascii")) {
    group g = make_group("ascii", "Pure ASCII, one large buffer (" + mib(w.ascii.size()) + ")",
                         work_kind::bytes, w.ascii.size());
    g.cases.push_back(host_buffer("ours BIG5+ -> UCS-2BE (host layer)", w.ascii, 0,
                                  illegal_handling::policy_flags));
    for (const auto &[label, api] : others)
      g.cases.push_back(ours_buffer(api, label, w.ascii, 0, illegal_handling::policy_flags));
    add_peers(g, w.ascii, have_rs, have_big5plus);
    run(std::move(g));
    // Only after run() has returned, since the cases were built on this string and are timed
    // inside run().
    release(w.ascii);
  }
  if (have_reverse && wanted(o, "reverse")) {
    const std::string &input = reverse_input;
    group g = make_group("reverse",
                         "UCS-2BE -> BIG5+, one large buffer (" + mib(input.size()) +
                             " of UCS-2BE: the real text as the system iconv reads it)",
                         work_kind::bytes, input.size());
    g.cases.push_back(ours_reverse_buffer(ours_reverse, "ours UCS-2BE -> BIG5+", input));
    for (const auto &[label, dir] : o.also) {
      // This object lives for one pass of the loop, while the cases are timed later in run(), so
      // ours_reverse_buffer must not hold on to a reference to it.
      module_api api;
      std::string also_why;
      // Unlike the forward direction, a build without this module does not end the run; the group
      // goes ahead and carries a note.
      if (load_module(dir + "/UCS-2BE%BIG5+.so", &api, &also_why))
        g.cases.push_back(ours_reverse_buffer(api, label, input));
      else
        g.notes.push_back("UCS-2BE -> BIG5+ of " + label + " not measured: " + also_why);
    }
    // The levels are loaded again from the reverse module, because its level is fixed separately
    // from that of the forward one.
    if (o.levels) {
      for (auto level : module_cpu::CPU_LEVELS) {
        if (level > best_level) continue;
        module_api api;
        std::string level_why;
        if (load_at_level(reverse_path, level, &api, &level_why))
          g.cases.push_back(ours_reverse_buffer(
              api, std::string("ours, CPU level ") + module_cpu::cpu_level_name(level), input));
        else
          g.notes.push_back(std::string("UCS-2BE -> BIG5+ at level ") +
                            module_cpu::cpu_level_name(level) + " not measured: " + level_why);
      }
    }
    g.cases.push_back(system_reverse_buffer("BIG5", "system iconv UCS-2BE -> BIG5", input));
    g.cases.push_back(system_reverse_buffer("CP950", "system iconv UCS-2BE -> CP950", input));
    // ICU starts from native UTF-16 and not from UCS-2BE bytes, so its row does not include a byte
    // swap.
    g.cases.push_back(icu_from_uchars_buffer(
        ICU_BIG5, "ICU ucnv_fromUChars windows-950-2000 (from UTF-16)", input));
    if (have_big5plus)
      g.cases.push_back(icu_from_uchars_buffer(
          ICU_BIG5PLUS, "ICU ucnv_fromUChars big5plus (from UTF-16)", input));
    run(std::move(g));
    release(reverse_input);
  }
  // The pairs between BIG5+ and UTF-8, on the same text (bench/cases_utf8.h).
  utf8_inputs utf8_in;
  // One wanted key is enough to need the shared inputs; with none of them the conversion of the
  // text is skipped altogether.
  bool utf8_wanted = false;
  for (const char *key :
       {"utf8_decode_line", "utf8_decode_page", "utf8_decode_text", "utf8_encode_line",
        "utf8_encode_page", "utf8_encode_text", "utf8_decode_lines", "utf8_encode_lines"})
    utf8_wanted = utf8_wanted || wanted(o, key);
  if (utf8_wanted) {
    utf8_in = make_utf8_inputs(w);
    const auto wanted_key = [&o](const std::string &key) { return wanted(o, key); };
    // Directories are passed here and not loaded modules, because the UTF-8 pairs are other files
    // than the one held in ours. An empty encoding_rs path tells the builder that the library is
    // not available.
    std::vector<std::pair<std::string, std::string>> modules = {
        {"ours, module's _icv_iconv called directly", o.module_dir}};
    modules.insert(modules.end(), o.also.begin(), o.also.end());
    // The returned vector lives until the loop ends, so each group can be moved out of it into
    // run().
    for (group &g :
         utf8_groups(utf8_in, have_rs ? o.encoding_rs : "", o.levels, modules, wanted_key))
      run(std::move(g));
    // Assigning an empty object drops the UTF-8 inputs before the next groups build theirs.
    utf8_in = utf8_inputs();
  }
  if (wanted(o, "extensions")) {
    group g = make_group("extensions",
                         "Real text with BIG5+ extension ideographs, one large buffer (" +
                             mib(w.text_with_extensions.size()) + ", " +
                             std::to_string(w.extension_chars) + " ideographs substituted)",
                         work_kind::bytes, w.text_with_extensions.size());
    g.notes.push_back(
        "ours and ICU with big5plus.cnv only: no other peer reads BIG5+ extension codes");
    // The first two rows convert different texts, one with the substituted ideographs and one
    // without, so their results cannot be held against each other as conversions of one input.
    g.same_input = false;
    g.cases.push_back(host_buffer("ours, text with extension ideographs", w.text_with_extensions, 0,
                                  illegal_handling::policy_flags));
    // The baseline for the row above: the same module and flags on the unchanged text show what
    // the extension codes cost.
    g.cases.push_back(
        host_buffer("ours, the same text without them", w.text, 0, illegal_handling::policy_flags));
    if (have_big5plus)
      g.cases.push_back(icu_to_uchars_buffer(
          ICU_BIG5PLUS, "ICU ucnv_toUChars big5plus, text with extension ideographs",
          w.text_with_extensions));
    for (const auto &[label, api] : others)
      g.cases.push_back(
          ours_buffer(api, label, w.text_with_extensions, 0, illegal_handling::policy_flags));
    run(std::move(g));
    release(w.text_with_extensions);
  }
  if (wanted(o, "illegal")) {
    group g = make_group("illegal",
                         "Text with illegal input, one large buffer (" + mib(w.illegal.size()) +
                             ", " + std::to_string(w.illegal_sequences) + " illegal sequences)",
                         work_kind::bytes, w.illegal.size());
    g.notes.push_back("ours and ICU with big5plus.cnv only; ratios are to the first row");
    // All rows read the same bytes here, but each deals with illegal sequences in its own way, so
    // the number of code units written may differ from row to row.
    g.same_input = false;
    g.cases.push_back(host_buffer("ours ILLEGAL_DISCARD", w.illegal, ILLEGAL_DISCARD,
                                  illegal_handling::policy_flags));
    g.cases.push_back(host_buffer("ours ILLEGAL_REPLACE_CHARS", w.illegal, ILLEGAL_REPLACE_CHARS,
                                  illegal_handling::policy_flags));
    g.cases.push_back(host_buffer("ours ILLEGAL_REPLACE_HEX", w.illegal, ILLEGAL_REPLACE_HEX,
                                  illegal_handling::policy_flags));
    // With no policy flag the conversion stops at each illegal sequence, so this row includes one
    // more call into the module for every stop.
    g.cases.push_back(host_buffer("ours no policy, caller skips a byte at EILSEQ", w.illegal, 0,
                                  illegal_handling::caller_skips_byte));
    if (have_big5plus)
      g.cases.push_back(icu_to_uchars_buffer(
          ICU_BIG5PLUS, "ICU ucnv_toUChars big5plus (substitute callback)", w.illegal));
    // Without --also-everywhere the loop runs over an empty list of the same type and adds no
    // rows.
    for (const auto &[label, api] : o.also_rows_everywhere ? others : decltype(others){}) {
      g.cases.push_back(ours_buffer(api, label + " ILLEGAL_REPLACE_HEX", w.illegal,
                                    ILLEGAL_REPLACE_HEX, illegal_handling::policy_flags));
      g.cases.push_back(ours_buffer(api, label + " no policy, caller skips", w.illegal, 0,
                                    illegal_handling::caller_skips_byte));
    }
    run(std::move(g));
    release(w.illegal);
  }
  if (wanted(o, "restore")) {
    group g = make_group("restore",
                         "Real text with the restoration flags set (" + mib(w.text.size()) + ")",
                         work_kind::bytes, w.text.size());
    g.notes.push_back("ours only: the cost of looking for IL--/NI-- strings at every character");
    g.cases.push_back(host_buffer("ours ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX", w.text,
                                  ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX,
                                  illegal_handling::policy_flags));
    // The baseline without flags; the distance between the two rows is the cost of the search for
    // restoration strings.
    g.cases.push_back(host_buffer("ours no flags", w.text, 0, illegal_handling::policy_flags));
    for (const auto &[label, api] : o.also_rows_everywhere ? others : decltype(others){})
      g.cases.push_back(ours_buffer(api, label + " restoration flags", w.text,
                                    ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX,
                                    illegal_handling::policy_flags));
    run(std::move(g));
  }
  if (wanted(o, "strings")) {
    group g = make_group("strings",
                         "Short strings, one conversion each (" + std::to_string(w.strings.size()) +
                             " strings, " + mib(total_bytes(w.strings)) + ")",
                         work_kind::strings, total_bytes(w.strings));
    // The rows fall into two kinds: those that set up a conversion for each string, and those that
    // keep one handle or converter for the whole list. Only rows of the same kind compare like
    // with like.
    g.cases.push_back(ours_iconvstr(ours, "ours _icv_iconvstr", w.strings));
    for (const auto &[label, api] : others)
      g.cases.push_back(ours_iconvstr(api, label + " _icv_iconvstr", w.strings));
    if (have_translit_variant)
      g.cases.push_back(ours_iconvstr(
          ours_translit, "ours _icv_iconvstr, transliteration module present", w.strings));
    // The system's counterpart to _icv_iconvstr, which does open, convert and close in one call.
    g.cases.push_back(system_strings_open_convert_close(
        "BIG5", "system iconv_open+iconv+iconv_close", w.strings));
    g.cases.push_back(icu_convert_strings(ICU_BIG5, "ICU ucnv_convert per string", w.strings));
    if (have_big5plus)
      g.cases.push_back(
          icu_convert_strings(ICU_BIG5PLUS, "ICU ucnv_convert big5plus per string", w.strings));
    g.cases.push_back(
        host_iconvstr("ours host-layer iconvstr (module dlopen+dlsym per call)", w.strings));
    // The reset between strings returns the handle to its initial state, so that no string depends
    // on the one before it.
    g.cases.push_back(
        ours_strings_one_handle(ours, "ours one handle, _icv_iconv + reset", w.strings));
    g.cases.push_back(
        system_strings_one_handle("BIG5", "system iconv one handle, iconv + reset", w.strings));
    g.cases.push_back(
        icu_to_uchars_strings(ICU_BIG5, "ICU ucnv_toUChars, one converter", w.strings));
    if (have_big5plus)
      g.cases.push_back(icu_to_uchars_strings(
          ICU_BIG5PLUS, "ICU ucnv_toUChars big5plus, one converter", w.strings));
    if (have_rs) g.cases.push_back(encoding_rs_strings("encoding_rs per string", w.strings));
    run(std::move(g));
  }
  {
    // One short string of 12 bytes (ASCII and two ideographs), many times.
    static const std::vector<std::string> twelve(1000, std::string("Abc \xA4\xA4\xA4\xE5 xy.", 12));
    // One run converts the string 1000 times, 12000 bytes in all, so that a call far shorter than
    // the clock can resolve is still measurable.
    group g = make_group("oneshot12", "One-shot conversion of 12 bytes", work_kind::strings,
                         total_bytes(twelve));
    g.cases.push_back(ours_iconvstr(ours, "ours _icv_iconvstr", twelve));
    // The summary expects exactly two cases in this group and takes the second as the system's.
    // Another row, or another order, has to be matched there.
    g.cases.push_back(
        system_strings_open_convert_close("BIG5", "system iconv_open+iconv+iconv_close", twelve));
    run(std::move(g));
  }
  {
    // Nothing is converted in this group, hence the byte count of 0; the work is counted in
    // operations.
    group g = make_group("open_close", "Open + close of one handle", work_kind::ops, 0);
    g.cases.push_back(ours_open_close(ours, "ours _icv_open+_icv_close"));
    g.cases.push_back(host_open_close("ours host-layer iconv_open+iconv_close"));
    if (have_translit_variant)
      g.cases.push_back(ours_open_close(ours_translit, OURS_TRANSLIT_OPEN_CLOSE_LABEL));
    g.cases.push_back(system_open_close("BIG5", SYSTEM_OPEN_CLOSE_LABEL));
    g.cases.push_back(icu_open_close(ICU_BIG5, "ICU ucnv_open+ucnv_close"));
    if (have_big5plus)
      g.cases.push_back(icu_open_close(ICU_BIG5PLUS, "ICU ucnv_open+ucnv_close big5plus"));
    // The two loader rows time the dynamic loader by itself, so the summary can set the price of a
    // module lookup beside the price of an open.
    g.cases.push_back(loader_open_close(BENCH_DEFAULT_TRANSLIT_PATH, DLOPEN_DEFAULT_LABEL));
    if (have_translit_variant)
      g.cases.push_back(loader_open_close(o.translit_fixture, DLOPEN_FIXTURE_LABEL));
    run(std::move(g));
  }
  // Must come after the open_close group: once the process holds the fixture, a dlopen of it no
  // longer loads anything, and the loader row there would measure the wrong thing.
  if (have_translit_variant) {
    // The same with the process itself holding the transliteration module,
    // so that a handle's dlopen only takes another reference.
    void *held = dlopen(o.translit_fixture.c_str(), RTLD_LAZY);
    group g =
        make_group("open_close_resident",
                   "Open + close with the transliteration module kept resident", work_kind::ops, 0);
    g.cases.push_back(ours_open_close(ours_translit, "ours, transliteration module resident"));
    g.cases.push_back(system_open_close("BIG5", "system iconv_open+iconv_close"));
    g.cases.push_back(
        loader_open_close(o.translit_fixture, "dlopen+dlclose of the resident fixture"));
    run(std::move(g));
    // Released only after run(), so the fixture stays mapped through all the samples. The test
    // covers a dlopen that failed.
    if (held != nullptr) dlclose(held);
  }

  // Summary: our speed against the fastest peer on real text, against ICU
  // reading and writing BIG5+ itself (what an ICU program gains by calling
  // our module instead), and where the time of a one-shot conversion goes.
  std::printf("\n== Summary ==\n");
  for (const auto &g : groups) {
    // Picks ICU's BIG5+ rows by peer and by "big5plus" in the label, so those labels have to keep
    // that word; the windows-950-2000 rows drop out here.
    if (g.key == "text" || g.key == "ascii" || g.key == "reverse" || g.key == "extensions" ||
        g.key == "strings" || g.key == "open_close")
      for (const auto &c : g.cases)
        if (c.peer == "icu" && !c.failed && c.label.find("big5plus") != std::string::npos &&
            primary_ours(g) != nullptr)
          std::printf("   %-10s %s / %s: %.2fx\n", g.key.c_str(), primary_ours(g)->label.c_str(),
                      c.label.c_str(), ratio_to(g, c));
    // The size test guards the index below it.
    if (g.key == "oneshot12" && g.cases.size() == 2)
      std::printf("   %-10s ours _icv_iconvstr / system iconv_open+iconv+iconv_close: %.2fx\n",
                  g.key.c_str(), ratio_to(g, g.cases[1]));
    // Only these four groups set several independent peers against us on the same input, so the
    // search for the fastest peer is limited to them.
    if (g.key != "text" && g.key != "ascii" && g.key != "strings" && g.key != "reverse") continue;
    // Failed cases and our own rows are passed over. With equal speeds the earlier row stays, and
    // the pointer remains null when no peer is left, which each use below checks.
    const timed_case *fastest = nullptr;
    for (const auto &c : g.cases)
      if (c.peer != "ours" && !c.failed && (fastest == nullptr || speed(c) > speed(*fastest)))
        fastest = &c;
    if (g.key == "strings") {
      // Printed besides the fastest peer because that one may be a row that keeps a single handle
      // and so pays for no open per string.
      const timed_case *sys = find(g, "system iconv_open+iconv+iconv_close");
      if (sys != nullptr && primary_ours(g) != nullptr)
        std::printf("   %-10s ours _icv_iconvstr / system iconv_open+iconv+iconv_close: %.2fx\n",
                    g.key.c_str(), ratio_to(g, *sys));
    }
    if (fastest != nullptr && primary_ours(g) != nullptr)
      std::printf("   %-10s ours / fastest peer (%s): %.2fx\n", g.key.c_str(),
                  fastest->label.c_str(), ratio_to(g, *fastest));
    // rfind with position 0 tests for a prefix, so labels with a suffix match too, such as those
    // of the strings group ending in "_icv_iconvstr".
    for (const auto &c : g.cases)
      if (fastest != nullptr && c.label.rfind("ours, CPU level ", 0) == 0)
        std::printf("   %-10s %s / fastest peer: %.2fx\n", g.key.c_str(), c.label.c_str(),
                    ratio_between(c, *fastest));
  }
  print_utf8_summary(groups);
  for (const auto &g : groups) {
    if (g.key != "open_close") continue;
    // Either time is 0 when its row failed, and the ratio is then printed as 0 instead of dividing
    // by zero. With 300 ns for ours and 1200 ns for the system it prints 0.25x.
    const double ours_ns = ns(primary_ours(g));
    const double system_ns = ns(find(g, SYSTEM_OPEN_CLOSE_LABEL));
    std::printf(
        "   open+close: ours %.0f ns, system iconv_open+iconv_close %.0f ns (ours takes %.2fx "
        "its time); a dlopen+dlclose of the absent transliteration path, done once per "
        "process, costs %.0f ns\n",
        ours_ns, system_ns, system_ns > 0 ? ours_ns / system_ns : 0,
        ns(find(g, DLOPEN_DEFAULT_LABEL)));
    const double with_ns = ns(find(g, OURS_TRANSLIT_OPEN_CLOSE_LABEL));
    const double load_ns = ns(find(g, DLOPEN_FIXTURE_LABEL));
    // with_ns is 0 when the transliteration variant was not loaded or its case failed, and the
    // line is then left out.
    if (with_ns > 0)
      std::printf(
          "   open+close with a transliteration module present: ours %.0f ns (%.2fx the "
          "system's); its dlopen+dlclose, done once per process, %.0f ns\n",
          with_ns, system_ns > 0 ? with_ns / system_ns : 0, load_ns);
  }

  // An empty --json value turns the results file off. A file that cannot be written is reported on
  // stderr, and the exit status stays 0 because the measurements have already been printed.
  if (!o.json.empty()) {
    if (write_json(o.json, groups, notes))
      std::printf("\nresults: %s\n", o.json.c_str());
    else
      std::fprintf(stderr, "big5p_bench: cannot write %s\n", o.json.c_str());
  }
  return 0;
}
