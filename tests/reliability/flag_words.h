// The flag words the table-driven tests run each module under, and test
// names for them and for the modules.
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

namespace ref = big5p_reference;

struct conversion_case {
  big5p_reference::direction d;
  uint32_t flags;
};

inline std::vector<uint32_t> illegal_and_restoration_words() {
  std::vector<uint32_t> words;
  for (uint32_t policy : {0u, ref::DISCARD, ref::REPLACE_CHARS, ref::REPLACE_HEX})
    for (uint32_t restoration :
         {0u, ref::RESTORE_IL, ref::RESTORE_NI, ref::RESTORE_IL | ref::RESTORE_NI})
      words.push_back(policy | restoration);
  return words;
}

// Every illegal-input policy with every combination of the restoration bits,
// for a module that reads BIG5+.
inline std::vector<conversion_case> forward_cases(
    big5p_reference::direction d = big5p_reference::direction::forward) {
  std::vector<conversion_case> cases;
  for (uint32_t w : illegal_and_restoration_words()) cases.push_back({d, w});
  return cases;
}

// The same, and each non-identical policy and their precedence, each beside
// an illegal-input policy of its own, for a module that writes BIG5+.
inline std::vector<conversion_case> reverse_cases(
    big5p_reference::direction d = big5p_reference::direction::reverse) {
  std::vector<uint32_t> words = illegal_and_restoration_words();
  for (uint32_t w :
       {ref::NON_ID_DISCARD | ref::REPLACE_HEX, ref::NON_ID_REPLACE_HEX | ref::DISCARD,
        ref::NON_ID_REPLACE_HEX | ref::REPLACE_HEX | ref::RESTORE_IL | ref::RESTORE_NI,
        ref::TRANSLITERATE, ref::TRANSLITERATE | ref::NON_ID_DISCARD | ref::REPLACE_CHARS,
        ref::TRANSLITERATE | ref::NON_ID_REPLACE_HEX,
        ref::NON_ID_DISCARD | ref::NON_ID_REPLACE_HEX | ref::RESTORE_NI})
    words.push_back(w);
  std::vector<conversion_case> cases;
  for (uint32_t w : words) cases.push_back({d, w});
  return cases;
}

// One-shot str_flags of every module: the two honoured bits, and bits that
// must be dropped.
inline std::vector<conversion_case> one_shot_cases() {
  std::vector<conversion_case> cases;
  for (ref::direction d : ref::EVERY_MODULE)
    for (uint32_t w :
         {0u, ref::SKIP_NUL, ref::REPLACE_CHARS, ref::SKIP_NUL | ref::REPLACE_CHARS,
          ref::DISCARD | ref::REPLACE_HEX | ref::RESTORE_IL | ref::RESTORE_NI,
          ref::NON_ID_DISCARD | ref::NON_ID_REPLACE_HEX | ref::TRANSLITERATE | ref::REPLACE_CHARS})
      cases.push_back({d, w});
  return cases;
}

inline void PrintTo(const conversion_case &c, std::ostream *os) {
  *os << ref::name_of(c.d) << " flags 0x" << std::hex << c.flags << std::dec;
}

inline std::string case_name(const testing::TestParamInfo<conversion_case> &param) {
  char name[32];
  std::snprintf(name, sizeof(name), "%s_flags_%04X", ref::name_of(param.param.d),
                static_cast<unsigned>(param.param.flags));
  return name;
}

inline std::string direction_name(const testing::TestParamInfo<big5p_reference::direction> &p) {
  return ref::name_of(p.param);
}

}  // namespace big5p_reliability

#endif
