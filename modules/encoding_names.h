// The names an encoding of the modules is known by, beside the pairs
// (modules/CMakeLists.txt): the name in module file names first, then the
// other spellings programs use for it. Names are matched as iconv matches
// them, without regard to case; hyphens are optional too (UTF8, UCS2BE,
// BIG5-PLUS), so only names that differ otherwise are listed as aliases.
// An encoding without a module in the build is harmless here: opening it
// fails as for any name without a module.
#ifndef MODULES_ENCODING_NAMES_H
#define MODULES_ENCODING_NAMES_H

namespace big5p_names {

struct encoding_names {
  const char *name;        // as in <from>%<to>.so
  const char *aliases[3];  // null-terminated when shorter
};

inline constexpr encoding_names ENCODING_NAMES[] = {
    {"BIG5+", {"BIG5PLUS", nullptr}},
    {"UTF-8", {nullptr}},
    {"UCS-2BE", {"UNICODEBIG", nullptr}},
    {"UCS-2LE", {"UNICODELITTLE", nullptr}},
    {"UTF-16", {nullptr}},
    {"UTF-16BE", {nullptr}},
    {"UTF-16LE", {nullptr}},
    {"UTF-32", {nullptr}},
    {"UTF-32BE", {nullptr}},
    {"UTF-32LE", {nullptr}},
};

}  // namespace big5p_names

#endif
