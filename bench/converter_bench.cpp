// big5p_converter_bench: the big5p-iconv converter against one bulk module
// call over the same bytes, both ways between BIG5+ and UCS-2BE. The
// converter runs as a process, its input a regular file or a pipe, its
// output a file or /dev/null; the module call converts the text in memory
// into a buffer of its own, through the host layer. The ratio shown is the
// converter's time over the module call's, median over the rounds.
// `--also LABEL=PATH` times another build of the converter in the same run,
// row beside row; `--buffer-sizes` times it with several block sizes.
//
// The pipe's writer is cat reading the input file (`cat file | big5p-iconv`);
// it runs on the CPUs this process may use other than the converter's, where
// there are any (all but the converter's when taskset pins this process to
// one), so that it competes with the converter only when there is no other.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/report.h"
#include "bench/timing.h"
#include "bench/workloads.h"
#include "big5p/host.h"

namespace {

namespace host = big5p::host;

struct options {
  std::string converter = BENCH_CONVERTER_PATH;
  // Other builds of the converter timed in the same run: label and path.
  std::vector<std::pair<std::string, std::string>> also;
  std::string module_dir = BENCH_MODULE_DIR;
  std::string catalogs = "/usr/share/locale/zh_TW/LC_MESSAGES";
  std::string dir;  // where the input and output files go
  double size_mib = 100;
  int repetitions = 5;
  // The converter's --buffer-size values to time; empty: its default.
  std::vector<std::string> buffer_sizes;
};

bool parse(int argc, char **argv, options *o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--converter" && has_value) {
      o->converter = argv[++i];
    } else if (a == "--also" && has_value && std::strchr(argv[i + 1], '=') != nullptr) {
      const std::string label_and_path = argv[++i];
      const std::size_t eq = label_and_path.find('=');
      o->also.emplace_back(label_and_path.substr(0, eq), label_and_path.substr(eq + 1));
    } else if (a == "--module-dir" && has_value) {
      o->module_dir = argv[++i];
    } else if (a == "--catalogs" && has_value) {
      o->catalogs = argv[++i];
    } else if (a == "--dir" && has_value) {
      o->dir = argv[++i];
    } else if (a == "--size-mib" && has_value) {
      o->size_mib = std::atof(argv[++i]);
    } else if (a == "--buffer-sizes" && has_value) {
      // A comma-separated list.
      std::string list = argv[++i];
      for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) o->buffer_sizes.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    } else if (a == "--repetitions" && has_value) {
      o->repetitions = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: big5p_converter_bench [--converter PATH] [--module-dir DIR]\n"
                   "         [--catalogs DIR] [--dir DIR] [--size-mib N] [--repetitions N]\n"
                   "         [--buffer-sizes N,N,...] [--also LABEL=PATH]...\n");
      return false;
    }
  }
  if (o->size_mib <= 0 || o->repetitions < 1) {
    std::fprintf(stderr, "big5p_converter_bench: size and repetitions must be positive\n");
    return false;
  }
  return true;
}

// One bulk module call from -> to over the whole input, into out.
bool module_call(const char *from, const char *to, const std::string &input, std::string *out,
                 std::size_t *written) {
  const host::handle cd = host::iconv_open(to, from);
  if (cd == host::failed_handle()) return false;
  char *in = const_cast<char *>(input.data());
  std::size_t in_left = input.size();
  char *o = out->data();
  std::size_t out_left = out->size();
  const bool ok = host::iconv(cd, &in, &in_left, &o, &out_left) == 0 && in_left == 0;
  *written = out->size() - out_left;
  host::iconv_close(cd);
  return ok;
}

bool write_file(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f.flush());
}

std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The CPUs this process may use other than the ones it runs the converter
// on: those it may use but the first of them, when it may use more than one.
cpu_set_t feeder_cpus() {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  sched_getaffinity(0, sizeof mine, &mine);
  cpu_set_t others;
  CPU_ZERO(&others);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (CPU_COUNT(&mine) == 1) {
    // Pinned to one CPU (taskset): the writer may use every other one.
    for (long c = 0; c < online && c < CPU_SETSIZE; ++c)
      if (!CPU_ISSET(c, &mine)) CPU_SET(c, &others);
  }
  return CPU_COUNT(&others) > 0 ? others : mine;
}

enum class input_kind { file, pipe };

struct converter_run {
  std::string converter;
  std::vector<std::string> args;  // -f and -t
  std::string input_path;
  input_kind kind = input_kind::file;
  std::string output_path;  // empty: /dev/null
};

std::vector<char *> argv_of(std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts argv with standard input from in_fd and standard output to out_fd
// (-1: as they are), on the CPUs cpus (null: this process's). posix_spawn
// shares this process's memory until the exec, so that neither the start nor
// this process's later writes pay for copying its pages.
pid_t spawn(std::vector<std::string> args, int in_fd, int out_fd, const cpu_set_t *cpus) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in_fd >= 0) posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (cpus != nullptr) {
    sched_getaffinity(0, sizeof mine, &mine);
    sched_setaffinity(0, sizeof *cpus, cpus);
  }
  std::vector<char *> argv = argv_of(args);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  if (cpus != nullptr) sched_setaffinity(0, sizeof mine, &mine);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool exited_well(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Runs the converter once; false when it or the pipe's writer failed.
bool run_converter(const converter_run &r, int null_fd) {
  std::vector<std::string> args = {r.converter};
  args.insert(args.end(), r.args.begin(), r.args.end());
  if (!r.output_path.empty()) args.insert(args.end(), {"-o", r.output_path});
  if (r.kind == input_kind::file) {
    args.push_back(r.input_path);
    return exited_well(spawn(args, -1, null_fd, nullptr));
  }
  // cat writes the file into the pipe, as in `cat file | big5p-iconv`.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const cpu_set_t cpus = feeder_cpus();
  const pid_t feeder = spawn({"cat", r.input_path}, -1, fds[1], &cpus);
  close(fds[1]);
  const pid_t converter = spawn(args, fds[0], null_fd, nullptr);
  close(fds[0]);
  const bool converted = exited_well(converter);
  return exited_well(feeder) && converted;
}

// The reads and writes of a conversion without the conversion: the input
// read in blocks of 1 MiB (a pipe from cat enlarged to 1 MiB, as the
// converter does), and for each block its share of the expected output
// written, from memory. What the kernel's copies cost the converter at best.
bool transport_only(const converter_run &r, const std::string &expected, std::size_t input_size,
                    int null_fd) {
  constexpr std::size_t BLOCK = 1 << 20;
  int in_fd = -1;
  pid_t feeder = -1;
  if (r.kind == input_kind::file) {
    in_fd = open(r.input_path.c_str(), O_RDONLY | O_CLOEXEC);
  } else {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    fcntl(fds[0], F_SETPIPE_SZ, static_cast<int>(BLOCK));
    const cpu_set_t cpus = feeder_cpus();
    feeder = spawn({"cat", r.input_path}, -1, fds[1], &cpus);
    close(fds[1]);
    in_fd = fds[0];
  }
  const int out_fd = r.output_path.empty() ? null_fd
                                           : open(r.output_path.c_str(),
                                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  static std::vector<char> block(BLOCK);
  bool ok = in_fd >= 0 && out_fd >= 0;
  std::size_t read_so_far = 0, written = 0;
  while (ok) {
    const ssize_t n = read(in_fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    read_so_far += static_cast<std::size_t>(n);
    const std::size_t due =
        read_so_far == input_size
            ? expected.size()
            : static_cast<std::size_t>(static_cast<double>(read_so_far) / input_size *
                                       static_cast<double>(expected.size()));
    while (ok && written < due) {
      const ssize_t w = write(out_fd, expected.data() + written, due - written);
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) written += static_cast<std::size_t>(w);
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0 && out_fd != null_fd) close(out_fd);
  if (feeder > 0 && !exited_well(feeder)) ok = false;
  return ok && written == expected.size();
}

struct direction {
  const char *from;
  const char *to;
  std::string input;
  std::string input_path;
  std::string expected;  // the module's output
};

bench::group direction_group(const options &o, direction &d, int null_fd) {
  const std::string key = std::string("converter_") + (d.from[0] == 'B' ? "forward" : "reverse");
  bench::group g = bench::make_group(
      key, std::string("big5p-iconv -f ") + d.from + " -t " + d.to + " against one module call",
      bench::work_kind::bytes, d.input.size());
  g.same_input = false;
  g.notes.push_back(
      "ours/this: the case's time over the module call's (the converter's overhead is its "
      "figure less 1; the rows with no conversion show what the kernel's copies alone cost)");

  auto out = std::make_shared<std::string>(d.input.size() * 2 + 64, '\0');
  bench::timed_case call = bench::make_case("one module call over the text in memory", "ours",
                                            static_cast<double>(d.input.size()));
  call.run = [&d, out]() -> long {
    std::size_t written = 0;
    return module_call(d.from, d.to, d.input, out.get(), &written) ? static_cast<long>(written)
                                                                   : -1;
  };
  g.cases.push_back(std::move(call));

  const std::string out_path = o.dir + "/" + key + ".out";
  const std::vector<std::string> sizes =
      o.buffer_sizes.empty() ? std::vector<std::string>{""} : o.buffer_sizes;
  std::vector<std::pair<std::string, std::string>> converters = {{"big5p-iconv", o.converter}};
  converters.insert(converters.end(), o.also.begin(), o.also.end());
  for (const auto &[name, path] : converters) {
    for (const std::string &size : sizes) {
      for (const input_kind kind : {input_kind::file, input_kind::pipe}) {
        for (const bool to_file : {true, false}) {
          converter_run r;
          r.converter = path;
          r.args = {"-f", d.from, "-t", d.to};
          if (!size.empty()) r.args.push_back("--buffer-size=" + size);
          r.input_path = d.input_path;
          r.kind = kind;
          r.output_path = to_file ? out_path : "";
          const std::string label = name + ", " + (kind == input_kind::file ? "file" : "pipe") +
                                    " -> " + (to_file ? "file" : "/dev/null") +
                                    (size.empty() ? "" : ", blocks of " + size);
          bench::timed_case c =
              bench::make_case(label, "converter", static_cast<double>(d.input.size()));
          // The output must be the module's, byte for byte.
          if (!run_converter(r, null_fd)) {
            c.failed = true;
            c.failure = "the converter failed";
          } else if (to_file && read_file(out_path) != d.expected) {
            c.failed = true;
            c.failure = "the converter's output differs from the module's";
          }
          c.run = [r, null_fd]() -> long { return run_converter(r, null_fd) ? 1 : -1; };
          g.cases.push_back(std::move(c));
        }
      }
    }
  }
  // The same inputs and outputs with nothing converted.
  for (const input_kind kind : {input_kind::file, input_kind::pipe}) {
    for (const bool to_file : {true, false}) {
      converter_run r;
      r.input_path = d.input_path;
      r.kind = kind;
      r.output_path = to_file ? out_path : "";
      const std::string label = std::string("no conversion, the same reads and writes, ") +
                                (kind == input_kind::file ? "file" : "pipe") + " -> " +
                                (to_file ? "file" : "/dev/null");
      bench::timed_case c =
          bench::make_case(label, "transport", static_cast<double>(d.input.size()));
      c.run = [r, &d, null_fd]() -> long {
        return transport_only(r, d.expected, d.input.size(), null_fd) ? 1 : -1;
      };
      g.cases.push_back(std::move(c));
    }
  }
  return g;
}

}  // namespace

int main(int argc, char **argv) {
  options o;
  if (!parse(argc, argv, &o)) return 2;
  setenv("BIG5P_MODULE_DIR", o.module_dir.c_str(), 1);
  std::string made_dir;
  if (o.dir.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/big5p_converter_bench.XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
      std::perror("big5p_converter_bench: mkdtemp");
      return 1;
    }
    o.dir = made_dir = templ;
  }

  std::string note;
  const bench::workloads w =
      bench::build_workloads(o.catalogs, static_cast<std::size_t>(o.size_mib * (1 << 20)), &note);
  if (!note.empty()) std::printf("note: %s\n", note.c_str());
  std::printf("text: %s, %.1f MB of BIG5+\n", w.source.c_str(), w.text.size() / 1e6);

  direction forward{"BIG5+", "UCS-2BE", w.text, o.dir + "/text.big5p", {}};
  std::string buffer(forward.input.size() * 2 + 64, '\0');
  std::size_t written = 0;
  if (!module_call("BIG5+", "UCS-2BE", forward.input, &buffer, &written)) {
    std::fprintf(stderr, "big5p_converter_bench: the module BIG5+%%UCS-2BE failed: %s\n",
                 host::last_error());
    return 1;
  }
  forward.expected.assign(buffer.data(), written);
  direction reverse{"UCS-2BE", "BIG5+", forward.expected, o.dir + "/text.ucs2be", forward.input};
  if (!write_file(forward.input_path, forward.input) ||
      !write_file(reverse.input_path, reverse.input)) {
    std::fprintf(stderr, "big5p_converter_bench: cannot write the inputs into %s\n", o.dir.c_str());
    return 1;
  }
  buffer = std::string();

  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  bench::timing_plan plan;
  plan.repetitions = o.repetitions;
  plan.min_sample_seconds = 0;  // one conversion of the whole text per sample
  for (direction *d : {&forward, &reverse}) {
    bench::group g = direction_group(o, *d, null_fd);
    bench::measure(g.cases, plan);
    bench::print_group(g);
  }
  if (!made_dir.empty()) {
    for (const char *name :
         {"/text.big5p", "/text.ucs2be", "/converter_forward.out", "/converter_reverse.out"})
      unlink((made_dir + name).c_str());
    rmdir(made_dir.c_str());
  }
  return 0;
}
