// big5p-iconv: converts BIG5+ text to UTF-8 or UCS-2BE through the modules
// for those pairs, or through the system iconv to any encoding it knows; and
// UTF-8 or UCS-2BE, or through the system iconv any encoding, to BIG5+.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "big5p/host.h"
#include "tools/diagnostics.h"
#include "tools/fd_output.h"
#include "tools/local_pairs.h"
#include "tools/options.h"
#include "tools/output_sink.h"
#include "tools/stream_converter.h"
#include "tools/system_iconv_source.h"
#include "tools/target_name.h"

#ifndef BIG5P_VERSION
#error "BIG5P_VERSION must be defined by the build"
#endif

namespace {

namespace host = big5p::host;
using namespace big5p_iconv;

// A standard descriptor that is closed when the program starts would be
// taken by the first file it opens: messages meant for standard error would
// land in the output file, and an output file could pass for standard input.
// Each closed one is given /dev/null, opened so that using it still fails
// the way a closed descriptor does (EBADF) for standard input and output.
void reserve_standard_descriptors() {
  const int modes[3] = {O_WRONLY, O_RDONLY, O_WRONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int got = ::open("/dev/null", modes[fd]);  // the lowest free one: fd
    if (got >= 0 && got != fd) {
      dup2(got, fd);
      ::close(got);
    }
  }
}

int usage_error(const std::string &message) {
  report(message);
  std::fprintf(stderr, "Try '%s --help' for more information.\n", PROGRAM);
  return EXIT_USAGE;
}

// Writes text on standard output; a failed write is a failure of the run.
int print(const std::string &text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    report(std::string("write error on standard output: ") + std::strerror(errno));
    return EXIT_TROUBLE;
  }
  return EXIT_CONVERTED;
}

int list_modules() {
  const std::string dir = host::module_dir();
  const auto pairs = host::list_modules(dir);
  if (pairs.empty()) {
    report("no conversion modules in " + dir);
    return EXIT_TROUBLE;
  }
  std::string text;
  for (const auto &p : pairs) text += p.fromcode + " -> " + p.tocode + "\n";
  return print(text);
}

// The opened conversion: the module's handle and its pair as the converter
// knows it; the system iconv's handle when the target is reached from
// UCS-2BE (a sink after the module), or the input read into UCS-2BE (a
// source before it).
struct opened {
  host::handle cd = host::failed_handle();
  const local_pair *pair = nullptr;
  std::string module_to;
  policy pol;  // the options' policy, with the target name's suffixes
  iconv_t system_cd = reinterpret_cast<iconv_t>(-1);
  iconv_t source_cd = reinterpret_cast<iconv_t>(-1);
  bool ignore = false;  // the target name asked to drop what it cannot represent
  int status = EXIT_CONVERTED;

  void close() {
    if (cd != host::failed_handle()) host::iconv_close(cd);
    if (system_cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(system_cd);
    if (source_cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(source_cd);
  }
};

// The failure of a module open that is not "no such module".
int open_trouble() {
  report(host::last_error());
  return EXIT_TROUBLE;
}

// The converter looks at what the module meets through the module's pair
// compiled in (local_pairs.h); a module of a pair it does not know is not
// used.
bool find_pair(const std::string &from, opened *o) {
  o->pair = find_local_pair(from, o->module_to);
  if (o->pair != nullptr) return true;
  o->status =
      usage_error("the module " + from + "%" + o->module_to + ".so in " + host::module_dir() +
                  " converts a pair that " + PROGRAM + " does not know");
  return false;
}

opened open_conversion(const options &opt) {
  opened o;
  std::string why;
  if (!host::check_code_name(opt.from, &why)) {
    o.status = usage_error("invalid input encoding name '" + opt.from + "': " + why);
    return o;
  }
  // A module's target takes the suffixes iconv(1) knows: TRANSLIT as
  // --translit, IGNORE as -c unless another policy is given.
  const target_name target = parse_target_name(opt.to);
  o.pol.illegal = opt.illegal_policy;
  o.pol.translit = opt.translit || target.translit;
  const auto take_suffixes = [&] {
    if (target.ignore && o.pol.illegal == 0) o.pol.illegal = host::ILLEGAL_DISCARD;
  };
  // A module for the pair itself, if there is one (this is the default
  // target's case); the target name is looked up only if it is acceptable.
  o.cd = host::iconv_open(target.base, opt.from);
  if (o.cd != host::failed_handle()) {
    o.module_to = target.base;
    take_suffixes();
    find_pair(opt.from, &o);
    return o;
  }
  if (errno != EINVAL) {
    o.status = open_trouble();
    return o;
  }
  if (target.base == DEFAULT_TO) {
    o.status = usage_error(host::last_error());
    return o;
  }
  // The module to UCS-2BE, then the system iconv to the target.
  o.cd = host::iconv_open(DEFAULT_TO, opt.from);
  if (o.cd != host::failed_handle()) {
    o.module_to = DEFAULT_TO;
    if (!find_pair(opt.from, &o)) return o;
    if (opt.restore_bits != 0) {
      o.status = usage_error("restoring IL--/NI-- strings writes raw bytes that " + opt.to +
                             " cannot carry: --restore-il-hex and --restore-ni-hex need the "
                             "target " +
                             std::string(DEFAULT_TO) + " or a module's own target");
      return o;
    }
    o.ignore = target.ignore;
    o.system_cd = ::iconv_open(target.system_name.c_str(), DEFAULT_TO);
    if (o.system_cd == reinterpret_cast<iconv_t>(-1))
      o.status = usage_error("conversion from " + opt.from + " to " + opt.to +
                             " is not supported: the system iconv cannot convert " + DEFAULT_TO +
                             " to " + opt.to);
    return o;
  }
  if (errno != EINVAL) {
    o.status = open_trouble();
    return o;
  }
  // The system iconv to UCS-2BE, then the module from UCS-2BE to the target.
  o.cd = opt.from == DEFAULT_TO ? host::failed_handle() : host::iconv_open(target.base, DEFAULT_TO);
  if (o.cd == host::failed_handle()) {
    if (opt.from != DEFAULT_TO && errno != EINVAL) {
      o.status = open_trouble();
      return o;
    }
    o.status = usage_error("conversion from " + opt.from + " to " + opt.to +
                           " is not supported: no module " + opt.from + "%" + opt.to + ".so, " +
                           opt.from + "%" + DEFAULT_TO + ".so or " + DEFAULT_TO + "%" + opt.to +
                           ".so in " + host::module_dir());
    return o;
  }
  o.module_to = target.base;
  take_suffixes();
  if (!find_pair(DEFAULT_TO, &o)) return o;
  o.source_cd = ::iconv_open("UCS-4BE", opt.from.c_str());
  if (o.source_cd == reinterpret_cast<iconv_t>(-1))
    o.status = usage_error("conversion from " + opt.from + " to " + opt.to +
                           " is not supported: the system iconv cannot convert " + opt.from +
                           " to " + DEFAULT_TO);
  return o;
}

// Refuses to write into a file that is also read: truncating it would
// destroy the input.
bool output_is_an_input(const options &opt, const fd_output &out) {
  auto same = [&](const struct stat &st) { return out.is_file(st.st_dev, st.st_ino); };
  struct stat st;
  const std::vector<std::string> stdin_only = {"-"};
  for (const std::string &name : opt.inputs.empty() ? stdin_only : opt.inputs) {
    const bool found = name == "-" ? fstat(0, &st) == 0 : stat(name.c_str(), &st) == 0;
    if (found && same(st)) {
      report("the input " + (name == "-" ? std::string("standard input") : name) +
             " is also the output file " + out.name() + "; refusing to overwrite it");
      return true;
    }
  }
  return false;
}

// Whether reading fd would read the output, as standard output appended to
// an input does (big5p-iconv f >> f): the same regular file, whatever names,
// links or descriptors lead to it, with something left to read. The
// converter would read its own output until the disk is full.
bool reads_the_output(int fd, const fd_output &out) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !out.is_file(st.st_dev, st.st_ino)) return false;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  return at < 0 || at < st.st_size;
}

int convert_all(const options &opt, opened &conv) {
  stream_setup setup;
  setup.cd = conv.cd;
  setup.restore_bits = opt.restore_bits;
  setup.pol = conv.pol;
  setup.pair = conv.pair;
  setup.target = conv.module_to;
  int flags = opt.restore_bits | setup.pol.non_identical_bits();
  if ((flags != 0 || setup.pol.illegal != 0) &&
      host::iconvctl(conv.cd, host::CTL_SET_FLAGS, &flags) != 0)
    return usage_error(std::string("the conversion module cannot take these options: ") +
                       host::last_error());
  fd_output out;
  if (!opt.output.empty() && !out.open(opt.output)) return EXIT_TROUBLE;
  if (!opt.output.empty()) {
    if (output_is_an_input(opt, out)) return EXIT_USAGE;
    if (!out.truncate()) return EXIT_TROUBLE;
  }

  std::unique_ptr<output_sink> sink;
  if (conv.system_cd == reinterpret_cast<iconv_t>(-1)) {
    sink = std::make_unique<raw_sink>(out);
  } else {
    sink = std::make_unique<system_iconv_sink>(
        out, conv.system_cd, opt.to, conv.ignore || setup.pol.illegal == host::ILLEGAL_DISCARD,
        opt.buffer_size);
    conv.system_cd = reinterpret_cast<iconv_t>(-1);  // the sink owns it now
  }
  stream_converter converter(setup, *sink, opt.buffer_size);

  int status = EXIT_CONVERTED;
  const std::vector<std::string> stdin_only = {"-"};
  for (const std::string &name : opt.inputs.empty() ? stdin_only : opt.inputs) {
    const bool is_stdin = name == "-";
    const std::string shown = is_stdin ? "standard input" : name;
    const int fd = is_stdin ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      report("cannot open " + shown + ": " + std::strerror(errno));
      status = EXIT_TROUBLE;
      continue;
    }
    if (reads_the_output(fd, out)) {
      report(shown + ": input file is output file");
      if (!is_stdin) ::close(fd);
      status = EXIT_TROUBLE;
      continue;
    }
    file_result r;
    if (conv.source_cd != reinterpret_cast<iconv_t>(-1)) {
      system_iconv_source source(fd, conv.source_cd, opt.from, *conv.pair, setup.pol, shown,
                                 conv.module_to, opt.buffer_size);
      r = converter.convert(source, shown);
    } else {
      r = converter.convert(fd, shown);
    }
    if (!is_stdin) ::close(fd);
    if (r.trouble) status = EXIT_TROUBLE;
    if (r.stop) break;
  }
  // End the target encoding's output (a stateful encoding's closing
  // sequence) unless the output failed or stopped inside a character.
  if (!out.failed() && sink->data_error().empty() && !sink->finish()) {
    if (!sink->data_error().empty()) report(sink->data_error());
    status = EXIT_TROUBLE;
  }
  sink.reset();
  if (!out.close()) status = EXIT_TROUBLE;
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  reserve_standard_descriptors();
  // The user's locale, as iconv(1) takes it: the system iconv's //TRANSLIT
  // substitutes by the locale's rules, and system messages are localised.
  std::setlocale(LC_ALL, "");
  options opt;
  std::string error;
  if (!parse_options(argc, argv, &opt, &error)) return usage_error(error);
  if (opt.help) return print(help_text());
  if (opt.version) return print(std::string(PROGRAM) + " " + BIG5P_VERSION + "\n");
  if (opt.list) return list_modules();

  opened conv = open_conversion(opt);
  const int status = conv.status == EXIT_CONVERTED ? convert_all(opt, conv) : conv.status;
  conv.close();
  return status;
}
