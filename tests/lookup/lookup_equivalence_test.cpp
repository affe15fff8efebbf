// The decoder finds a two-byte code's row by its place in the table's grid.
// This proves that it answers exactly as a binary search of the table does:
// the same result, the same code point and length written, and nothing
// written when there is no row.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encodings/BIG5+.h"
#include "encodings/big5p_unicode_tab.h"

namespace {

constexpr uint32_t UNTOUCHED = 0xDEADBEEF;

// The lookup as a binary search over the rows, for comparison.
bool search_table(uint32_t key, uint32_t *ucs4) {
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(BIG5P_UNICODE_TAB_ROWS) - 1;
  while (low <= high) {
    const int64_t middle = low + (high - low) / 2;
    const uint32_t code = big5p_unicode_tab[middle].big5p;
    if (key < code) {
      high = middle - 1;
    } else if (key > code) {
      low = middle + 1;
    } else {
      *ucs4 = big5p_unicode_tab[middle].ucs4;
      return true;
    }
  }
  return false;
}

// inc_to_ucs4 of the decoder as a binary search would answer it, for the
// incs within its precondition (one byte below 0x80, two bytes, four bytes).
struct lookup {
  int result;
  uint32_t ucs4;
  uint64_t len;
};

lookup reference(uint32_t inc) {
  if ((inc >> 24) != 0) return {0, UNTOUCHED, UNTOUCHED};
  if ((inc >> 8) == 0) return {4, inc, 4};
  uint32_t ucs4 = UNTOUCHED;
  if (!search_table(inc, &ucs4)) return {0, UNTOUCHED, UNTOUCHED};
  return {4, ucs4, 4};
}

lookup decoder(uint32_t inc) {
  lookup l{0, UNTOUCHED, UNTOUCHED};
  l.result = big5p_desc.inc_to_ucs4(&l.ucs4, &l.len, inc);
  return l;
}

void expect_same(uint32_t inc) {
  const lookup want = reference(inc);
  const lookup got = decoder(inc);
  ASSERT_EQ(got.result, want.result) << std::hex << "inc 0x" << inc;
  ASSERT_EQ(got.ucs4, want.ucs4) << std::hex << "inc 0x" << inc;
  ASSERT_EQ(got.len, want.len) << std::hex << "inc 0x" << inc;
}

TEST(LookupEquivalence, EverySingleByteInc) {
  for (uint32_t inc = 0; inc < 0x80; ++inc) expect_same(inc);
}

// Every two-byte value: the 24,066 pairs the reader yields and every code it
// never yields as a pair (0x4041, 0x8100, 0x81FF, 0xFFFF ...).
TEST(LookupEquivalence, EveryTwoByteInc) {
  size_t found = 0;
  for (uint32_t inc = 0x100; inc <= 0xFFFF; ++inc) {
    expect_same(inc);
    found += reference(inc).result > 0;
  }
  EXPECT_EQ(found, BIG5P_UNICODE_TAB_ROWS);
  const lookup reject = decoder(0x4041);
  EXPECT_EQ(reject.result, 0);
  EXPECT_EQ(reject.ucs4, UNTOUCHED);
  EXPECT_EQ(reject.len, UNTOUCHED);
}

// Four-byte incs have no row, whatever their low bytes hold.
TEST(LookupEquivalence, FourByteIncsHaveNoRow) {
  std::vector<uint32_t> incs = {0x01000000, 0x0100A440, 0x8140A440, 0xA4400000,
                                0xFEFEFEFE, 0xFFFFFFFF, 0x7F000041, 0x81408140};
  for (uint32_t high = 0x01; high <= 0xFF; high += 0x0F)
    for (uint32_t low : {0x0000u, 0x8140u, 0xA440u, 0xFEFEu, 0x4041u})
      incs.push_back(high << 24 | low);
  for (const uint32_t inc : incs) expect_same(inc);
}

}  // namespace
