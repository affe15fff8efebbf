// What the converter does with input it cannot convert as it stands: the
// chosen policy (-c, --replace, --replace-hex or none) and --translit.
#ifndef TOOLS_POLICY_H
#define TOOLS_POLICY_H

#include <string>

#include "big5p/host.h"

namespace big5p_iconv {

struct policy {
  int illegal = 0;        // 0 (stop) or one of ILLEGAL_DISCARD, _REPLACE_CHARS, _REPLACE_HEX
  bool translit = false;  // built-in substitutes for characters the target cannot write

  // The module's flag bits for characters its target cannot write: the
  // policy's counterpart, and transliteration first when asked. Without a
  // policy the converter stops before such a character reaches the module.
  // With -c and --translit (iconv's -c //TRANSLIT) a character without a
  // substitute is written as "?", not dropped: -c concerns illegal input.
  int non_identical_bits() const {
    int bits = translit ? big5p::host::NON_ID_TRANSLITERATE : 0;
    if (illegal == big5p::host::ILLEGAL_DISCARD && !translit) bits |= big5p::host::NON_ID_DISCARD;
    if (illegal == big5p::host::ILLEGAL_REPLACE_HEX) bits |= big5p::host::NON_ID_REPLACE_HEX;
    return bits;
  }

  // Whether a character the target cannot write is written as something
  // (the policy's replacement, or --translit's substitute or "?") rather
  // than stopping the conversion.
  bool handles_unwritable() const { return illegal != 0 || translit; }

  // Whether such a character counts as not converted, in the summary and
  // the exit status: replaced or escaped by --replace or --replace-hex, or
  // dropped by -c. As iconv's //TRANSLIT, --translit writes a substitute or
  // "?" and counts that as converted, with -c too.
  bool counts_unwritable() const {
    return illegal == big5p::host::ILLEGAL_REPLACE_CHARS ||
           illegal == big5p::host::ILLEGAL_REPLACE_HEX ||
           (illegal == big5p::host::ILLEGAL_DISCARD && !translit);
  }

  // What happened to what the policy handled, for the summary message;
  // escape is "IL" for illegal input, "NI" for characters the target
  // cannot write.
  std::string outcome(const char *escape) const {
    switch (illegal) {
      case big5p::host::ILLEGAL_DISCARD:
        return "discarded";
      case big5p::host::ILLEGAL_REPLACE_CHARS:
        return "replaced with \"?\"";
      default:
        return std::string("replaced with ") + escape + "-- strings";
    }
  }
};

}  // namespace big5p_iconv

#endif
