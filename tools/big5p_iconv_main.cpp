// big5p-iconv: converts BIG5+ text through the module of each pair of the
// build, or through the system iconv to and from any encoding it knows on
// the other side of BIG5+ (by way of UCS-2BE).
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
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
#include "modules/cpu_level.h"
#include "modules/encoding_names.h"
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

// The character set of the user's locale (setlocale done): UTF-8 under
// C.UTF-8 and every UTF-8 locale, ANSI_X3.4-1968 (ASCII) under C.
std::string locale_charset() {
  const char *codeset = nl_langinfo(CODESET);
  return codeset != nullptr && *codeset != '\0' ? codeset : "ANSI_X3.4-1968";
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

// The pairs of the modules in the module directory, by the names of the
// files.
std::string module_pairs_text(const std::vector<host::module_pair> &pairs) {
  std::string text;
  for (const auto &p : pairs) text += "  " + p.fromcode + " -> " + p.tocode + "\n";
  return text;
}

int list_modules() {
  const std::string dir = host::module_dir();
  const auto pairs = host::list_modules(dir);
  if (pairs.empty()) {
    report("no conversion modules in " + dir);
    return EXIT_TROUBLE;
  }
  std::string text = "The modules in " + dir + " convert:\n" + module_pairs_text(pairs);
  text += "Names are taken without regard to case, hyphens optional";
  for (const auto &e : big5p_names::ENCODING_NAMES) {
    std::string aliases;
    for (const char *alias : e.aliases)
      if (alias != nullptr) aliases += (aliases.empty() ? "" : ", ") + std::string(alias);
    if (!aliases.empty()) text += std::string("; ") + e.name + " is also " + aliases;
  }
  text += ".\n";
  text +=
      std::string("Any encoding the system iconv knows (iconv -l) works on the other side of ") +
      DEFAULT_FROM + ", through " + PIVOT + ".\n";
  return print(text);
}

int print_version() {
  const std::string dir = host::module_dir();
  const auto pairs = host::list_modules(dir);
  std::string text = std::string(PROGRAM) + " " + BIG5P_VERSION + "\n";
  text += "module directory: " + dir + "\n";
  text += std::string("CPU level in use: ") +
          module_cpu::cpu_level_name(module_cpu::chosen_cpu_level()) + "\n";
  text += "pairs found: " + std::to_string(pairs.size()) + "\n" + module_pairs_text(pairs);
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
  bool ignore = false;      // the target name asked to drop what it cannot represent
  std::string system_from;  // the input encoding's name for the system iconv
  int status = EXIT_CONVERTED;

  void close() {
    if (cd != host::failed_handle()) host::iconv_close(cd);
    if (system_cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(system_cd);
    if (source_cd != reinterpret_cast<iconv_t>(-1)) ::iconv_close(source_cd);
    cd = host::failed_handle();
    system_cd = source_cd = reinterpret_cast<iconv_t>(-1);
  }
};

bool system_iconv_opens(const std::string &to, const std::string &from) {
  const iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv_close(cd);
  return true;
}

// Opens the module from -> to when the converter knows its pair. False with
// o->status left as it is when there is no such module or the converter
// does not know its pair (a module file of a pair it was not built with is
// not used: the conversion goes another way, as without the file); false
// with o->status set when the module is there and cannot be opened.
bool open_module(const std::string &from, const std::string &to, opened *o) {
  const local_pair *pair = find_local_pair(from, to);
  if (pair == nullptr) return false;
  o->cd = host::iconv_open(to, from);
  if (o->cd == host::failed_handle()) {
    if (errno != EINVAL) {
      report(host::last_error());
      o->status = EXIT_TROUBLE;
    }
    return false;
  }
  o->pair = pair;
  o->module_to = to;
  return true;
}

// Why from -> to cannot be converted, and the command the user likely
// meant.
int not_supported(const options &opt, const std::string &from, const std::string &to,
                  const std::string &shown_to) {
  const std::string big5p = DEFAULT_FROM;
  std::string why;
  std::string hint;
  if (from != big5p && to != big5p) {
    why = std::string(PROGRAM) + " converts to or from " + big5p;
    if (!opt.to_given)
      why += " (" + shown_to + ", the default target, is the locale's character set)";
    if (!opt.to_given || to == from)
      hint = std::string(PROGRAM) + " -f " + opt.from + " -t " + big5p;
    else if (system_iconv_opens("UCS-4BE", from) && system_iconv_opens(to, "UCS-4BE"))
      hint = "iconv -f " + opt.from + " -t " + shown_to;
  } else if (from == big5p && to == big5p) {
    why = "the input is already " + big5p;
    // What iconv -f X -t X is used for: checking the text.
    hint = std::string(PROGRAM) + " -t UTF-8 (to check the text: > /dev/null)";
  } else if (from == big5p ? system_iconv_opens(to, "UCS-4BE")
                           : system_iconv_opens("UCS-4BE", from)) {
    // The modules are missing (or the directory is not the installation's).
    const std::string pivot = from == big5p ? from + "%" + PIVOT : std::string(PIVOT) + "%" + to;
    why = "no module " + from + "%" + to + ".so or " + pivot + ".so in " + host::module_dir() +
          " (" + host::MODULE_DIR_VARIABLE + " names another directory)";
  } else {
    const std::string &other = from == big5p ? shown_to : opt.from;
    why = "neither a module nor the system iconv knows the encoding " + other +
          " ('iconv -l' lists the names the system iconv knows, '" + PROGRAM + " -l' the modules)";
  }
  report("conversion from " + opt.from + " to " + shown_to + " is not supported: " + why);
  if (!hint.empty()) {
    std::string files;
    for (const std::string &f : opt.inputs) files += " " + f;
    report("did you mean: " + hint + files);
  }
  return EXIT_USAGE;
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
  const target_name target = parse_target_name(opt.to, opt.translit);
  if (!host::check_code_name(target.base, &why)) {
    o.status = usage_error("invalid output encoding name '" + target.base + "': " + why);
    return o;
  }
  // The names as the modules are named (utf8 is UTF-8, BIG5PLUS is BIG5+).
  const std::string from = host::canonical_code_name(opt.from);
  const std::string to = host::canonical_code_name(target.base);
  o.pol.illegal = opt.illegal_policy;
  o.pol.translit = opt.translit || target.translit;
  const auto take_suffixes = [&] {
    if (target.ignore && o.pol.illegal == 0) o.pol.illegal = host::ILLEGAL_DISCARD;
  };
  // The names the system iconv is given: an encoding of the modules by its
  // module name (it may not know ucs2be or BIG5PLUS), any other as the user
  // wrote it. BIG5+ is never its to read or write: it would take "BIG5+"
  // for its own BIG5, without the extension.
  const std::string system_to = to + target.system_name.substr(target.base.size());
  o.system_from = from;
  // A module for the pair itself.
  if (open_module(from, to, &o)) {
    take_suffixes();
    return o;
  }
  if (o.status != EXIT_CONVERTED) return o;
  // The module to UCS-2BE, then the system iconv to the target.
  if (to != PIVOT && to != DEFAULT_FROM && system_iconv_opens(system_to, PIVOT) &&
      open_module(from, PIVOT, &o)) {
    if (opt.restore_bits != 0) {
      std::string targets;
      for (const local_pair &p : local_pairs())
        if (from == p.from) targets += std::string(targets.empty() ? "" : " or ") + p.to;
      o.status = usage_error("restoring IL--/NI-- strings writes raw bytes that " + opt.to +
                             " cannot carry: --restore-il-hex and --restore-ni-hex need the "
                             "target " +
                             targets + " (a module's own target)");
      return o;
    }
    o.ignore = target.ignore;
    o.system_cd = ::iconv_open(system_to.c_str(), PIVOT);
    return o;
  }
  if (o.status != EXIT_CONVERTED) return o;
  // The system iconv to UCS-2BE, then the module from UCS-2BE to the target.
  if (from != PIVOT && from != DEFAULT_FROM && system_iconv_opens("UCS-4BE", from) &&
      open_module(PIVOT, to, &o)) {
    take_suffixes();
    o.source_cd = ::iconv_open("UCS-4BE", from.c_str());
    return o;
  }
  if (o.status != EXIT_CONVERTED) return o;
  o.status = not_supported(opt, from, to, target.base);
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
    if (output_is_an_input(opt, out)) return EXIT_TROUBLE;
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
      system_iconv_source source(fd, conv.source_cd, conv.system_from, *conv.pair, setup.pol, shown,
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
  // Without -t, the locale's character set, as iconv(1) writes.
  if (!opt.to_given) opt.to = locale_charset();
  if (opt.help) return print(help_text());
  if (opt.version) return print_version();
  if (opt.list) return list_modules();

  opened conv = open_conversion(opt);
  const int status = conv.status == EXIT_CONVERTED ? convert_all(opt, conv) : conv.status;
  conv.close();
  return status;
}
