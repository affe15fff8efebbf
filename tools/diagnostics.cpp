#include "tools/diagnostics.h"

#include <cstdio>

namespace big5p_iconv {

void report(const std::string &message) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
}

std::string hex_bytes(const unsigned char *bytes, std::size_t len) {
  std::string out;
  char pair[4];
  for (std::size_t i = 0; i < len; ++i) {
    std::snprintf(pair, sizeof(pair), "%02X", bytes[i]);
    if (!out.empty()) out += ' ';
    out += pair;
  }
  return out;
}

}  // namespace big5p_iconv
