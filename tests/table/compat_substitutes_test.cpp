// The built-in substitutes: the compatibility texts the table gives, the code
// points it leaves alone, and that every text it holds is other text of at
// most one to-inc list. Which of them an encoding writes is the engine's
// choice (the module tests show BIG5+ and UCS-2BE).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_substitutes.h"

namespace {

std::vector<uint32_t> substitute_of(uint32_t code_point) {
  const uint32_t *text = nullptr;
  size_t count = 99;
  if (!generic_iconv_compat_substitute(code_point, &text, &count)) {
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(count, 99u);
    return {};
  }
  return std::vector<uint32_t>(text, text + count);
}

TEST(CompatSubstitutes, GiveTheCompatibilityTextOrNothing) {
  const struct {
    uint32_t code_point;
    std::vector<uint32_t> text;  // empty: no substitute
  } cases[] = {
      {0x2F00, {0x4E00}},                          // Kangxi radical one
      {0xF900, {0x8C48}},                          // compatibility ideograph
      {0xFA0C, {0x5140}},                          // one that Big5 code pages map
      {0x00A0, {0x0020}},                          // no-break space
      {0x2126, {0x03A9}},                          // ohm sign
      {0xFF21, {0x0041}},                          // fullwidth A
      {0xFB01, {0x0066, 0x0069}},                  // ligature fi
      {0x3300, {0x30A2, 0x30D1, 0x30FC, 0x30C8}},  // squared katakana
      {0x0344, {0x0308, 0x0301}},                  // marks
      {0x1D400, {0x0041}},                         // mathematical bold A
      {0x2F800, {0x4E3D}},                         // supplementary compatibility ideograph
      {0x1F100, {0x0030, 0x002E}},                 // digit zero full stop
      {0x0041, {}},                                // ASCII is itself
      {0x4E00, {}},                                // so is an ideograph
      {0x00E9, {}},                                // composed already
      {0xFFFD, {}},
      {0x10FFFF, {}},
      {0xFFFFFFFF, {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(substitute_of(c.code_point), c.text) << std::hex << "U+" << c.code_point;
}

TEST(CompatSubstitutes, EveryTextIsOtherTextThatFitsOneCharacter) {
  size_t substitutes = 0;
  size_t beyond_the_basic_plane = 0;
  for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const std::vector<uint32_t> text = substitute_of(cp);
    if (text.empty()) continue;
    ++substitutes;
    if (cp > 0xFFFF) ++beyond_the_basic_plane;
    ASSERT_LE(text.size(), GENERIC_ICONV_MAX_TO_INCS) << std::hex << "U+" << cp;
    ASSERT_NE(text, std::vector<uint32_t>{cp}) << std::hex << "U+" << cp;
    for (uint32_t c : text) ASSERT_LE(c, 0x10FFFFu) << std::hex << "U+" << cp;
  }
  EXPECT_GT(substitutes, 1000u);
  EXPECT_GT(beyond_the_basic_plane, 1000u);
}

}  // namespace
