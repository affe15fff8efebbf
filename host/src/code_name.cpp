// Code names come from outside (command lines, configuration) and become part
// of a file name, so they are checked before anything touches the file
// system.
#include <string>
#include <string_view>

#include "big5p/host.h"
#include "modules/encoding_names.h"

namespace big5p::host {

bool check_code_name(std::string_view name, std::string *why) {
  const char *problem = nullptr;
  if (name.empty()) {
    problem = "is empty";
  } else if (name.size() > MAX_CODE_NAME_LENGTH) {
    problem = "is too long";
  } else if (name.front() == '.') {
    problem = "starts with '.'";
  } else {
    for (char ch : name) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == '\0') {
        problem = "contains a NUL byte";
      } else if (c == '/') {
        problem = "contains '/'";
      } else if (c == '%') {
        problem = "contains '%', which separates the two names of a module";
      } else if (c < 0x20 || c == 0x7F) {
        problem = "contains a control character";
      }
      if (problem) break;
    }
  }
  if (problem && why) {
    *why = problem;
    if (name.size() > MAX_CODE_NAME_LENGTH)
      *why += " (" + std::to_string(name.size()) + " bytes; at most " +
              std::to_string(MAX_CODE_NAME_LENGTH) + ")";
  }
  return problem == nullptr;
}

namespace {

// Whether a and b are the same name, letters compared without regard to
// case and hyphens skipped.
bool same_name(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  std::size_t i = 0, k = 0;
  for (;;) {
    while (i < a.size() && a[i] == '-') ++i;
    while (k < b.size() && b[k] == '-') ++k;
    if (i == a.size() || k == b.size()) return i == a.size() && k == b.size();
    if (fold(a[i++]) != fold(b[k++])) return false;
  }
}

}  // namespace

std::string canonical_code_name(std::string_view name) {
  for (const big5p_names::encoding_names &e : big5p_names::ENCODING_NAMES) {
    if (same_name(name, e.name)) return e.name;
    for (const char *alias : e.aliases)
      if (alias != nullptr && same_name(name, alias)) return e.name;
  }
  return std::string(name);
}

}  // namespace big5p::host
