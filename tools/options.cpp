/*
 * Turns the command line into an options record and builds the text of --help. The parser walks
 * argv with getopt_long and stores what it finds in the caller's record, handing illegal-input
 * choices and the buffer size to small checkers that can refuse them. The first error ends the
 * parse with a message left for the caller, and nothing is printed here. The help text is put
 * together at run time, since it names the pairs of the build and the default module directory.
 */
#include "tools/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

#include "big5p/host.h"
#include "tools/local_pairs.h"

namespace big5p_iconv {
namespace {

namespace host = big5p::host;

// Values start at 256, above any option letter, so one switch can serve both kinds and the error
// branch can tell a letter from a long-only option.
enum long_only : int {
  OPT_REPLACE = 256,
  OPT_REPLACE_HEX,
  OPT_RESTORE_IL,
  OPT_RESTORE_NI,
  OPT_TRANSLIT,
  OPT_BUFFER_SIZE,
  OPT_HELP,
  OPT_VERSION,
};

// With a null flag field, getopt_long returns the last field, so --discard arrives as 'c' and
// shares the case of -c. The all-zero entry ends the table and must stay last.
const option LONG_OPTIONS[] = {
    {"from-code", required_argument, nullptr, 'f'},
    {"to-code", required_argument, nullptr, 't'},
    {"output", required_argument, nullptr, 'o'},
    {"list", no_argument, nullptr, 'l'},
    {"discard", no_argument, nullptr, 'c'},
    {"replace", no_argument, nullptr, OPT_REPLACE},
    {"replace-hex", no_argument, nullptr, OPT_REPLACE_HEX},
    {"restore-il-hex", no_argument, nullptr, OPT_RESTORE_IL},
    {"restore-ni-hex", no_argument, nullptr, OPT_RESTORE_NI},
    {"translit", no_argument, nullptr, OPT_TRANSLIT},
    {"buffer-size", required_argument, nullptr, OPT_BUFFER_SIZE},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

// Gives the spelling used in the conflict message. Anything but the first two policies, 0
// included, comes out as --replace-hex, so call it only with a policy that is set.
const char *policy_option(int policy) {
  switch (policy) {
    case host::ILLEGAL_DISCARD:
      return "-c";
    case host::ILLEGAL_REPLACE_CHARS:
      return "--replace";
    default:
      return "--replace-hex";
  }
}

// Repeating the same policy is accepted; a different one is refused and the first stays in place.
// For -c --replace the message begins "-c and --replace", in the order given.
bool set_policy(options *out, int policy, std::string *error) {
  if (out->illegal_policy != 0 && out->illegal_policy != policy) {
    *error = std::string(policy_option(out->illegal_policy)) + " and " + policy_option(policy) +
             " cannot be combined: choose one way of handling illegal input";
    return false;
  }
  out->illegal_policy = policy;
  return true;
}

bool parse_size(const char *text, std::size_t *size) {
  // strtoull would skip leading blanks and accept a sign, turning -1 into a huge number; requiring
  // a digit first refuses these and the empty string.
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char *end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // A trailing character (1M), zero and out-of-range numbers are refused: 16777216 passes,
  // 16777217 does not. *size is written only on success.
  if (errno != 0 || *end != '\0' || v == 0 || v > MAX_BUFFER_SIZE) return false;
  *size = static_cast<std::size_t>(v);
  return true;
}

}  // namespace

// On failure *out keeps whatever the earlier options stored, so it should not be used then.
bool parse_options(int argc, char **argv, options *out, std::string *error) {
  opterr = 0;  // messages are ours
  optind = 1;
  int c;
  // The leading colon in the option string makes a missing argument come back as ':' rather than
  // '?', which gives it a message of its own.
  while ((c = getopt_long(argc, argv, ":f:t:o:lc", LONG_OPTIONS, nullptr)) != -1) {
    switch (c) {
      case 'f':
        out->from = optarg;
        out->from_given = true;
        break;
      case 't':
        out->to = optarg;
        out->to_given = true;
        break;
      case 'o':
        out->output = optarg;
        // An empty name stands for standard output in the options record, so -o "" would otherwise
        // be taken silently as no -o at all.
        if (out->output.empty()) {
          *error = "the output file name is empty";
          return false;
        }
        break;
      case 'l':
        out->list = true;
        break;
      case 'c':
        if (!set_policy(out, host::ILLEGAL_DISCARD, error)) return false;
        break;
      case OPT_REPLACE:
        if (!set_policy(out, host::ILLEGAL_REPLACE_CHARS, error)) return false;
        break;
      case OPT_REPLACE_HEX:
        if (!set_policy(out, host::ILLEGAL_REPLACE_HEX, error)) return false;
        break;
      case OPT_RESTORE_IL:
        // The restore bits are or-ed together, so both restore options can be given at once,
        // unlike the policies.
        out->restore_bits |= host::ILLEGAL_RESTORE_HEX;
        break;
      case OPT_RESTORE_NI:
        out->restore_bits |= host::NON_ID_RESTORE_HEX;
        break;
      case OPT_TRANSLIT:
        out->translit = true;
        break;
      case OPT_BUFFER_SIZE:
        if (!parse_size(optarg, &out->buffer_size)) {
          *error = "invalid buffer size '" + std::string(optarg) + "' (1 to " +
                   std::to_string(MAX_BUFFER_SIZE) + " bytes)";
          return false;
        }
        break;
      case OPT_HELP:
        // Parsing goes on after --help, so a bad option later on the line is still an error.
        out->help = true;
        break;
      case OPT_VERSION:
        out->version = true;
        break;
      case ':':
        *error = "option '" + std::string(argv[optind - 1]) + "' needs an argument";
        return false;
      default:
        // A bad letter is named from optopt because inside a cluster such as -lxc optind has not
        // yet moved past the argument. For an unknown long option optopt is 0, and the whole
        // argument is quoted.
        if (optopt != 0 && optopt < 256)
          *error = "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
        else
          *error = "unknown option '" + std::string(argv[optind - 1]) + "'";
        return false;
    }
  }
  // GNU getopt_long moves operands behind the options as it scans, so files named between options
  // are found here too, in their given order. A lone "-" counts as an operand.
  for (int i = optind; i < argc; ++i) out->inputs.emplace_back(argv[i]);
  return true;
}

namespace {

// The pairs of the build (local_pairs.h), wrapped for --help.
std::string pairs_text() {
  std::string text;
  std::string line;
  for (const pair_name &p : build_pairs()) {
    std::string pair = p.from;
    pair.append(" -> ").append(p.to);
    // The 2 is the ", " separator: a line of 60 takes a pair of 16 characters (78) but not one of
    // 17. The limit leaves out the indent and the closing comma.
    if (!line.empty() && line.size() + pair.size() + 2 > 78) {
      text.append("  ").append(line).append(",\n");
      line.clear();
    }
    if (!line.empty()) line.append(", ");
    line.append(pair);
  }
  // The last line is still pending after the loop and ends without a comma.
  text.append("  ").append(line).append("\n");
  return text;
}

}  // namespace

// The defaults in the text, such as 1048576 for --buffer-size, are written out by hand and must be
// changed together with the constants in options.h.
std::string help_text() {
  return std::string("Usage: ") + "big5p-iconv [OPTION]... [FILE]...\n" +
         "Convert text from or to BIG5+: through a module for the pairs\n" + pairs_text() +
         "and through the system iconv to or from any encoding it knows (by way of\n"
         "UCS-2BE). With no FILE, or when FILE is -, read standard input.\n"
         "Encoding names are taken without regard to case, hyphens optional (utf8,\n"
         "Big5Plus, BIG5-PLUS); a target name takes iconv's //TRANSLIT and //IGNORE.\n"
         "\n"
         "  -f, --from-code=NAME   encoding of the input (default BIG5+)\n"
         "  -t, --to-code=NAME     encoding of the output (default: the locale's\n"
         "                         character set, UTF-8 under C.UTF-8)\n"
         "  -o, --output=FILE      write to FILE instead of standard output\n"
         "  -c, --discard          drop illegal input and characters the target cannot\n"
         "                         write\n"
         "      --replace          replace them with \"?\"\n"
         "      --replace-hex      replace each illegal byte with IL-- and two hex digits,\n"
         "                         each input byte of a character BIG5+ cannot write\n"
         "                         with NI--\n"
         "      --translit         as the suffix //TRANSLIT: write a character the target\n"
         "                         cannot write as its built-in substitute where it has\n"
         "                         one (U+2F00 as U+4E00), else as \"?\"\n"
         "      --restore-il-hex   write IL--XX in the input as the raw byte XX\n"
         "      --restore-ni-hex   write NI--XX in the input as the raw byte XX\n"
         "                         (restoring needs a module's own target)\n"
         "  -l, --list             list the conversion modules and exit\n"
         "      --buffer-size=N    read input in blocks of N bytes (default 1048576)\n"
         "      --help             show this help and exit\n"
         "      --version          show the version, the module directory, the CPU\n"
         "                         level in use and the pairs found, and exit\n"
         "\n"
         "Illegal input, and a character the target cannot write, stop the conversion\n"
         "unless -c, --replace, --replace-hex or --translit is given; either way it is\n"
         "reported with its byte offset in the file (counted from 0). Everything\n"
         "converted before a fault is written. --replace-hex escapes an incomplete\n"
         "character at the end of a file too, so that converting back with\n"
         "--restore-il-hex --restore-ni-hex gives the original bytes.\n"
         "\n"
         "Exit status:\n"
         "  0  all input was converted (with --translit, substitutes and \"?\" included)\n"
         "  1  illegal or incomplete input was found, or a character could not be written\n"
         "     in the target encoding (also when -c or a replacement let the conversion\n"
         "     go on), or a file could not be read or written (the output file is an\n"
         "     input, too)\n"
         "  2  usage error: a bad option or argument, an unsupported conversion, or\n"
         "     restoration through the system iconv\n"
         "\n"
         "Environment:\n"
         "  BIG5P_MODULE_DIR   directory of the conversion modules (default " +
         host::default_module_dir() + ")\n";
}

}  // namespace big5p_iconv
