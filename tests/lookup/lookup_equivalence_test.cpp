// The decoder's lookup reads the dense table big5p_ucs2be_tab, which the
// generator derives from big5p_unicode_tab. This proves, over every two-byte
// value, that the dense table holds exactly the rows of big5p_unicode_tab
// (found by a binary search, which assumes nothing of the rows' places) and
// the sentinel everywhere else, and that the lookup answers as the rows do:
// the same result, the same code point and length written, and nothing
// written when there is no row.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encodings/BIG5+_ops.h"
#include "encodings/big5p_ucs2be_tab.h"
#include "encodings/big5p_unicode_tab.h"

namespace {

constexpr uint32_t UNTOUCHED = 0xDEADBEEF;

// The code point of key's row, found by a binary search, or UNTOUCHED.
uint32_t search_table(uint32_t key) {
  size_t low = 0;
  size_t high = BIG5P_UNICODE_TAB_ROWS;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (big5p_unicode_tab[middle].big5p < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == BIG5P_UNICODE_TAB_ROWS || big5p_unicode_tab[low].big5p != key) return UNTOUCHED;
  return big5p_unicode_tab[low].ucs4;
}

struct lookup {
  int result;
  uint32_t ucs4;
  uint64_t len;
};

// inc_to_ucs4 as the rows answer it, for the incs within its precondition
// (one byte below 0x80, two bytes, four bytes).
lookup reference(uint32_t inc) {
  if ((inc >> 24) != 0) return {0, UNTOUCHED, UNTOUCHED};
  if ((inc >> 8) == 0) return {4, inc, 4};
  const uint32_t ucs4 = search_table(inc);
  if (ucs4 == UNTOUCHED) return {0, UNTOUCHED, UNTOUCHED};
  return {4, ucs4, 4};
}

lookup decoder(uint32_t inc) {
  lookup l{0, UNTOUCHED, UNTOUCHED};
  l.result = big5p_desc.inc_to_ucs4(&l.ucs4, &l.len, inc);
  return l;
}

void expect_same_lookup(uint32_t inc) {
  const lookup want = reference(inc);
  const lookup got = decoder(inc);
  ASSERT_EQ(got.result, want.result) << std::hex << "inc 0x" << inc;
  ASSERT_EQ(got.ucs4, want.ucs4) << std::hex << "inc 0x" << inc;
  ASSERT_EQ(got.len, want.len) << std::hex << "inc 0x" << inc;
}

// Every value below 0x10000: the 24,066 pairs the reader yields, every code
// it never yields as a pair (0x4041, 0x8100, 0x81FF, 0xFFFF ...) and the
// single bytes below 0x80.
TEST(LookupEquivalence, DenseTableAndLookupEqualTheRowsAtEveryValue) {
  size_t characters = 0;
  for (uint32_t key = 0; key <= 0xFFFF; ++key) {
    if (key < 0x80 || key > 0xFF) expect_same_lookup(key);
    if (key < 0x8000) continue;
    const uint16_t cell = big5p_ucs2be_tab[key - 0x8000];
    const uint32_t row = search_table(key);
    if (row == UNTOUCHED) {
      ASSERT_EQ(cell, BIG5P_UCS2BE_NONE) << std::hex << "0x" << key;
      continue;
    }
    ++characters;
    ASSERT_NE(cell, BIG5P_UCS2BE_NONE) << std::hex << "0x" << key;
    ASSERT_EQ(big5p_ucs2be_code_point(cell), row) << std::hex << "0x" << key;
    const auto *bytes = reinterpret_cast<const unsigned char *>(&cell);
    ASSERT_EQ(bytes[0] * 256u + bytes[1], row) << std::hex << "0x" << key << ": not UCS-2BE";
  }
  EXPECT_EQ(characters, BIG5P_UNICODE_TAB_ROWS);
}

// Four-byte incs have no row, whatever their low bytes hold.
TEST(LookupEquivalence, FourByteIncsHaveNoRow) {
  std::vector<uint32_t> incs = {0x01000000, 0x0100A440, 0x8140A440, 0xA4400000,
                                0xFEFEFEFE, 0xFFFFFFFF, 0x7F000041, 0x81408140};
  for (uint32_t high = 0x01; high <= 0xFF; high += 0x0F)
    for (uint32_t low : {0x0000u, 0x8140u, 0xA440u, 0xFEFEu, 0x4041u})
      incs.push_back(high << 24 | low);
  for (const uint32_t inc : incs) expect_same_lookup(inc);
}

}  // namespace
