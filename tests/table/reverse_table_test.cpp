// The compiled Unicode to BIG5+ rows: in strict code-point order, and every
// row decodes through the forward table to its own code point. With the row
// count (the forward table's distinct values but U+FFFD) they hold every code
// point of the forward table exactly once.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "encodings/big5p_unicode_tab.h"
#include "encodings/unicode_big5p_tab.h"

namespace {

uint32_t forward_value(uint32_t code) {
  const uint32_t lead = code >> 8, trail = code & 0xFF;
  EXPECT_TRUE(lead >= BIG5P_LEAD_FIRST && lead <= BIG5P_LEAD_LAST && trail >= BIG5P_TRAIL_FIRST &&
              trail <= BIG5P_TRAIL_LAST)
      << std::hex << "0x" << code;
  return big5p_unicode_tab[(lead - BIG5P_LEAD_FIRST) * BIG5P_TRAILS_PER_LEAD +
                           (trail - BIG5P_TRAIL_FIRST)]
      .ucs4;
}

TEST(ReverseTable, RowsAscendAndDecodeToTheirOwnCodePoint) {
  ASSERT_EQ(std::size(unicode_big5p_tab), 21573u);
  for (size_t i = 0; i < std::size(unicode_big5p_tab); ++i) {
    const unicode_big5p_entry &row = unicode_big5p_tab[i];
    if (i > 0) {
      ASSERT_LT(unicode_big5p_tab[i - 1].unicode, row.unicode) << "row " << i;
    }
    ASSERT_NE(row.unicode, 0xFFFDu);
    ASSERT_EQ(forward_value(row.big5p), row.unicode) << std::hex << "0x" << row.big5p;
  }
}

}  // namespace
