// Messages on standard error and the converter's exit statuses.
#ifndef TOOLS_DIAGNOSTICS_H
#define TOOLS_DIAGNOSTICS_H

#include <string>

namespace big5p_iconv {

inline constexpr const char *PROGRAM = "big5p-iconv";

// Exit statuses, as --help and the manual page state them.
inline constexpr int EXIT_CONVERTED = 0;  // all input converted
inline constexpr int EXIT_TROUBLE = 1;    // bad input, or a file that could not be read or written
inline constexpr int EXIT_USAGE = 2;      // the command line cannot be carried out

// The text as it may be shown on a terminal: control bytes (C0, DEL, C1)
// and bytes that are not part of well-formed UTF-8 become \xNN, so that
// names from the command line cannot send escape sequences; other UTF-8
// text is kept as it is.
std::string printable(const std::string &text);

// Prints "big5p-iconv: <message>" and a newline on standard error, the
// message made printable.
void report(const std::string &message);

// The bytes as upper-case hex pairs separated by spaces.
std::string hex_bytes(const unsigned char *bytes, std::size_t len);

}  // namespace big5p_iconv

#endif
