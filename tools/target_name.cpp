/*
 * Splits an encoding name at its first "//", sorts the suffix words, and rebuilds a name for the
 * system iconv from those kept.
 */
#include "tools/target_name.h"

#include <strings.h>

namespace big5p_iconv {

target_name parse_target_name(const std::string &tocode, bool translit) {
  target_name t;
  const auto start = tocode.find("//");
  t.base = tocode.substr(0, start);
  if (start == std::string::npos) {
    t.system_name = tocode;
    if (translit) t.system_name += "//TRANSLIT";
    t.translit = translit;
    return t;
  }
  std::string kept;
  // Doubled separators yield empty words, skipped below: ASCII//TRANSLIT//IGNORE keeps just
  // TRANSLIT.
  for (std::size_t i = start + 2; i <= tocode.size();) {
    std::size_t end = tocode.find_first_of("/,", i);
    if (end == std::string::npos) end = tocode.size();
    const std::string word = tocode.substr(i, end - i);
    if (strcasecmp(word.c_str(), "IGNORE") == 0) {
      t.ignore = true;
    } else if (!word.empty()) {
      if (strcasecmp(word.c_str(), "TRANSLIT") == 0) t.translit = true;
      kept += (kept.empty() ? "" : ",") + word;
    }
    i = end + 1;
  }
  // A TRANSLIT already in the name is not added twice.
  if (translit && !t.translit) {
    if (!kept.empty()) kept += ',';
    kept += "TRANSLIT";
  }
  t.translit = t.translit || translit;
  // With nothing kept, as for ASCII//IGNORE, no bare "//" is left.
  t.system_name = t.base + (kept.empty() ? "" : "//" + kept);
  return t;
}

}  // namespace big5p_iconv
