// The converter's command line.
#ifndef TOOLS_OPTIONS_H
#define TOOLS_OPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

namespace big5p_iconv {

inline constexpr const char *DEFAULT_FROM = "BIG5+";
// The encoding between a module and the system iconv: BIG5+ to it, then the
// system iconv to the target; the system iconv from the input to it, then
// to BIG5+.
inline constexpr const char *PIVOT = "UCS-2BE";
// Blocks of 1 MiB: a file is read, and the output written, in a few hundred
// calls for 100 MB rather than thousands.
inline constexpr std::size_t DEFAULT_BUFFER_SIZE = 1024 * 1024;
inline constexpr std::size_t MAX_BUFFER_SIZE = 16 * 1024 * 1024;

struct options {
  std::string from = DEFAULT_FROM;
  std::string to;  // without -t, the locale's character set (set by main)
  bool from_given = false;
  bool to_given = false;
  std::string output;               // empty: standard output
  std::vector<std::string> inputs;  // empty: standard input; "-" is standard input
  int illegal_policy = 0;           // at most one ILLEGAL_* policy bit
  int restore_bits = 0;             // ILLEGAL_RESTORE_HEX and/or NON_ID_RESTORE_HEX
  bool translit = false;            // built-in substitutes when writing BIG5+
  std::size_t buffer_size = DEFAULT_BUFFER_SIZE;
  bool list = false;
  bool help = false;
  bool version = false;
};

// Parses argv into *out. On a usage error returns false with *error set.
bool parse_options(int argc, char **argv, options *out, std::string *error);

// The text of --help.
std::string help_text();

}  // namespace big5p_iconv

#endif
