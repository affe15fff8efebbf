// The flag words the table-driven tests run each module under, and a test
// name for each.
#ifndef TESTS_RELIABILITY_FLAG_WORDS_H
#define TESTS_RELIABILITY_FLAG_WORDS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/reference_model.h"

namespace big5p_reliability {

struct conversion_case {
  big5p_reference::direction d;
  uint32_t flags;
};

inline std::vector<uint32_t> illegal_and_restoration_words() {
  using namespace big5p_reference;
  std::vector<uint32_t> words;
  for (uint32_t policy : {0u, DISCARD, REPLACE_CHARS, REPLACE_HEX})
    for (uint32_t restoration : {0u, RESTORE_IL, RESTORE_NI, RESTORE_IL | RESTORE_NI})
      words.push_back(policy | restoration);
  return words;
}

// Every illegal-input policy with every combination of the restoration bits.
inline std::vector<conversion_case> forward_cases() {
  std::vector<conversion_case> cases;
  for (uint32_t w : illegal_and_restoration_words())
    cases.push_back({big5p_reference::direction::forward, w});
  return cases;
}

// The same, and each non-identical policy and their precedence, each beside
// an illegal-input policy of its own.
inline std::vector<conversion_case> reverse_cases() {
  using namespace big5p_reference;
  std::vector<uint32_t> words = illegal_and_restoration_words();
  for (uint32_t w :
       {NON_ID_DISCARD | REPLACE_HEX, NON_ID_REPLACE_HEX | DISCARD,
        NON_ID_REPLACE_HEX | REPLACE_HEX | RESTORE_IL | RESTORE_NI, TRANSLITERATE,
        TRANSLITERATE | NON_ID_DISCARD | REPLACE_CHARS, TRANSLITERATE | NON_ID_REPLACE_HEX,
        NON_ID_DISCARD | NON_ID_REPLACE_HEX | RESTORE_NI})
    words.push_back(w);
  std::vector<conversion_case> cases;
  for (uint32_t w : words) cases.push_back({direction::reverse, w});
  return cases;
}

// One-shot str_flags of both modules: the two honoured bits, and bits that
// must be dropped.
inline std::vector<conversion_case> one_shot_cases() {
  using namespace big5p_reference;
  std::vector<conversion_case> cases;
  for (direction d : {direction::forward, direction::reverse})
    for (uint32_t w : {0u, SKIP_NUL, REPLACE_CHARS, SKIP_NUL | REPLACE_CHARS,
                       DISCARD | REPLACE_HEX | RESTORE_IL | RESTORE_NI,
                       NON_ID_DISCARD | NON_ID_REPLACE_HEX | TRANSLITERATE | REPLACE_CHARS})
      cases.push_back({d, w});
  return cases;
}

inline void PrintTo(const conversion_case &c, std::ostream *os) {
  *os << (c.d == big5p_reference::direction::forward ? "forward" : "reverse") << " flags 0x"
      << std::hex << c.flags << std::dec;
}

inline std::string case_name(const testing::TestParamInfo<conversion_case> &param) {
  char name[32];
  std::snprintf(name, sizeof(name), "%s_flags_%04X",
                param.param.d == big5p_reference::direction::forward ? "forward" : "reverse",
                static_cast<unsigned>(param.param.flags));
  return name;
}

}  // namespace big5p_reliability

#endif
