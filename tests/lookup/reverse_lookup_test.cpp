// The BIG5+ writer's translation of code points, against the mapping data
// file over every value of the basic plane: ASCII is itself, every other code
// point that the data gives a code has that code (the one common Big5 codecs
// write where it has two), and every other value, U+FFFD included, has none.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "encodings/BIG5+_ops.h"
#include "tests/reliability/reference_model.h"

namespace {

constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
constexpr uint32_t NO_CODE = 0;

// The code points that two codes of the data decode to, and the code to write.
const std::map<uint32_t, uint32_t> PREFERRED = {
    {0x2554, 0xF9DD}, {0x2557, 0xF9DF}, {0x255A, 0xF9E3}, {0x255D, 0xF9E5}, {0x2588, 0xA269},
    {0x5140, 0xA461}, {0x5341, 0xA451}, {0x5344, 0xA2CD}, {0x5345, 0xA4CA}, {0x55C0, 0xDCD1},
};

// code point -> every code of the data file that decodes to it.
std::map<uint32_t, std::vector<uint32_t>> codes_by_code_point() {
  std::map<uint32_t, std::vector<uint32_t>> codes;
  for (uint32_t lead = 0x81; lead <= 0xFE; ++lead)
    for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
      const uint32_t code = lead * 256 + trail;
      codes[big5p_reference::code_point_of(code)].push_back(code);
    }
  return codes;
}

uint32_t expected_code(const std::map<uint32_t, std::vector<uint32_t>> &codes, uint32_t cp) {
  if (cp < 0x80) return cp;
  const auto found = codes.find(cp);
  if (cp == 0xFFFD || found == codes.end()) return NO_CODE;
  if (found->second.size() == 1) return found->second[0];
  EXPECT_EQ(found->second.size(), 2u) << std::hex << "U+" << cp;
  return PREFERRED.at(cp);
}

void expect_translation(uint32_t cp, uint32_t want) {
  uint32_t inc = UNTOUCHED;
  const int result = big5p_desc.ucs4_to_inc(&inc, &cp, sizeof(cp));
  if (want == NO_CODE && cp != 0) {
    ASSERT_EQ(result, 0) << std::hex << "U+" << cp;
    ASSERT_EQ(inc, UNTOUCHED) << std::hex << "U+" << cp;
  } else {
    ASSERT_EQ(result, 4) << std::hex << "U+" << cp;
    ASSERT_EQ(inc, want) << std::hex << "U+" << cp;
  }
}

TEST(ReverseLookup, EveryBasicPlaneValueAgainstTheDataFile) {
  const auto codes = codes_by_code_point();
  size_t translated = 0;
  for (uint32_t cp = 0; cp <= 0xFFFF; ++cp) {
    const uint32_t want = expected_code(codes, cp);
    expect_translation(cp, want);
    translated += want != NO_CODE && cp >= 0x80;
  }
  EXPECT_EQ(translated, 21573u);
}

TEST(ReverseLookup, NothingAboveTheBasicPlane) {
  // Values whose low 16 bits are code points with a code.
  for (uint32_t cp : {0x10000u, 0x14E00u, 0x1F600u, 0x10FFFFu, 0x110000u, 0x80004E00u, 0xFFFFFFFFu})
    expect_translation(cp, NO_CODE);
}

}  // namespace
