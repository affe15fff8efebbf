// A target encoding name as iconv(1) takes it: a name with suffix words,
// as in ASCII//TRANSLIT//IGNORE or BIG5+//TRANSLIT,IGNORE.
#ifndef TOOLS_TARGET_NAME_H
#define TOOLS_TARGET_NAME_H

#include <string>

namespace big5p_iconv {

struct target_name {
  std::string base;         // the name without suffixes
  std::string system_name;  // the name for the system iconv: without IGNORE
  bool ignore = false;      // IGNORE: drop what the target cannot represent
  bool translit = false;    // TRANSLIT: substitutes
};

// Splits tocode. IGNORE is taken out of the system iconv's name because the
// converter drops unrepresentable characters itself: the system iconv skips
// them without saying which or how many. With translit (--translit) the
// name is taken as with //TRANSLIT.
target_name parse_target_name(const std::string &tocode, bool translit = false);

}  // namespace big5p_iconv

#endif
