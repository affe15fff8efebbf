// Invariants of the compiled BIG5+ to Unicode table: its shape (the complete
// lead-by-trail grid in ascending order), where U+FFFD stands, the ranges and
// multiplicities of its values, and the rows that tell its regions apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "encodings/big5p_unicode_tab.h"

namespace {

constexpr uint32_t REPLACEMENT = 0xFFFD;

// Both ends belong to the range.
bool in(uint32_t v, uint32_t first, uint32_t last) { return v >= first && v <= last; }
uint32_t lead_of(uint32_t code) { return code >> 8; }
uint32_t trail_of(uint32_t code) { return code & 0xFF; }
// 63 low and 94 high columns, 157 of the grid's 191. The gap from 0x7F to 0xA0 matters to the
// region predicates below.
bool is_big5_trail(uint32_t trail) { return in(trail, 0x40, 0x7E) || in(trail, 0xA1, 0xFE); }

// The row of a code by the grid formula (the shape test checks the formula).
uint32_t value_of(uint32_t code) {
  // The code must lie in the grid, because the subtractions are unsigned and a smaller lead or
  // trail would wrap to a huge index. 0xA440 is row (0xA4 - 0x81) * 191 + 0 = 6685.
  const size_t index = (lead_of(code) - BIG5P_LEAD_FIRST) * BIG5P_TRAILS_PER_LEAD +
                       (trail_of(code) - BIG5P_TRAIL_FIRST);
  return big5p_unicode_tab[index].ucs4;
}

// The codes from first to last that lie in the Big5 area's trail columns, in
// code order.
std::vector<uint32_t> big5_cells(uint32_t first, uint32_t last) {
  std::vector<uint32_t> codes;
  // Counting straight through the codes crosses lead bytes, and the filter drops what lies between
  // the columns: after 0xC77E the next code kept is 0xC7A1.
  for (uint32_t c = first; c <= last; ++c)
    if (is_big5_trail(trail_of(c))) codes.push_back(c);
  return codes;
}

// Codes that the table gives no character of their own.
bool has_no_character(uint32_t code) {
  const uint32_t lead = lead_of(code);
  const uint32_t trail = trail_of(code);
  // The three groups do not overlap: 126 cells in column 0x7F, the 2 codes that end lead 0xA0, and
  // 15 leads of 157 Big5 columns, 2355 cells. Together they make the 2483 replacement rows counted
  // below.
  if (trail == 0x7F || code == 0xA0FD || code == 0xA0FE) return true;
  return (in(lead, 0x84, 0x8D) || in(lead, 0xFA, 0xFE)) && is_big5_trail(trail);
}

// The rows that hold extension ideographs: the two regions outside the Big5
// area and the two runs inside it.
bool is_extension_ideograph(uint32_t code) {
  const uint32_t lead = lead_of(code);
  const uint32_t trail = trail_of(code);
  // These 22 leads use both trail ranges and the gap between them, 190 columns without 0x7F. Less
  // the two empty codes, that is 4178 rows.
  if ((in(lead, 0x81, 0x83) || in(lead, 0x8E, 0xA0)) && trail != 0x7F && code != 0xA0FD &&
      code != 0xA0FE)
    return true;
  // Here the extension takes just the 33 columns between the Big5 trail ranges, so leads 0x84 to
  // 0x8D and 0xFA to 0xFE hold characters in this gap although their Big5 columns are empty.
  if ((in(lead, 0x84, 0x8D) || in(lead, 0xA1, 0xFE)) && in(trail, 0x80, 0xA0)) return true;
  // The second run crosses from lead 0xC7 to 0xC8, so a plain code range would also take in
  // 0xC87F, which has no character. The trail check keeps it out.
  return is_big5_trail(trail) && (in(code, 0xA3E1, 0xA3FE) || in(code, 0xC7F3, 0xC8FE));
}

TEST(TableShape, RowsFormTheCompleteGridInStrictOrder) {
  ASSERT_EQ(std::size(big5p_unicode_tab), 24066u);
  for (size_t i = 1; i < std::size(big5p_unicode_tab); ++i)
    ASSERT_LT(big5p_unicode_tab[i - 1].big5p, big5p_unicode_tab[i].big5p) << "row " << i;
  // The bounds and the factor 191 are written out rather than taken from the table's header, so
  // that a wrong constant there cannot make the check agree with itself. The last cell is 125 *
  // 191 + 190 = 24065.
  for (uint32_t lead = 0x81; lead <= 0xFE; ++lead)
    for (uint32_t trail = 0x40; trail <= 0xFE; ++trail)
      ASSERT_EQ(big5p_unicode_tab[(lead - 0x81) * 191 + (trail - 0x40)].big5p, lead * 256 + trail)
          << std::hex << lead << " " << trail;
  EXPECT_EQ(big5p_unicode_tab[0].ucs4, 0x8488u);
  EXPECT_EQ(big5p_unicode_tab[24065].big5p, 0xFEFEu);
  EXPECT_EQ(big5p_unicode_tab[24065].ucs4, REPLACEMENT);
}

TEST(TableReplacementRows, StandExactlyAtTheCodesWithoutACharacter) {
  size_t count = 0;
  for (const big5p_unicode_entry &row : big5p_unicode_tab) {
    count += row.ucs4 == REPLACEMENT;
    // Comparing the two truth values catches both a character where none is expected and a
    // replacement where a character belongs.
    EXPECT_EQ(row.ucs4 == REPLACEMENT, has_no_character(row.big5p))
        << std::hex << "0x" << row.big5p << " holds U+" << row.ucs4;
  }
  EXPECT_EQ(count, 2483u);
}

TEST(TableValues, LieInTheWritableRangesOfTheBasicPlane) {
  uint32_t lowest = 0xFFFFFFFF, lowest_code = 0;
  uint32_t highest = 0, highest_code = 0;
  for (const big5p_unicode_entry &row : big5p_unicode_tab) {
    const uint32_t v = row.ucs4;
    // Surrogates, private use and compatibility ideographs are ruled out, and the last bound also
    // excludes anything beyond the basic plane.
    EXPECT_FALSE(in(v, 0xD800, 0xDFFF) || in(v, 0xE000, 0xF8FF) || in(v, 0xF900, 0xFAFF) ||
                 v >= 0xFFFE)
        << std::hex << "0x" << row.big5p << " holds U+" << v;
    if (v < lowest) {
      lowest = v;
      lowest_code = row.big5p;
    }
    // U+FFFD lies above the highest real value, U+FFE5, and would hide it. The minimum needs no
    // such exception.
    if (v != REPLACEMENT && v > highest) {
      highest = v;
      highest_code = row.big5p;
    }
  }
  EXPECT_EQ(lowest, 0x00A7u);
  EXPECT_EQ(lowest_code, 0xA1B1u);
  EXPECT_EQ(highest, 0xFFE5u);
  EXPECT_EQ(highest_code, 0xA244u);
}

TEST(TableValues, TenValuesOccurTwiceAndAllOthersOnce) {
  std::map<uint32_t, std::vector<uint32_t>> rows_of;
  // Rows are visited in table order, so the codes of each value ascend, and the expected lists
  // must be written the same way.
  for (const big5p_unicode_entry &row : big5p_unicode_tab) rows_of[row.ucs4].push_back(row.big5p);
  // The 24066 rows less 2483 replacements leave 21583 characters. Ten of them are second copies,
  // which gives 21573 distinct values, and U+FFFD itself is one more key.
  EXPECT_EQ(rows_of.size(), 21574u);

  const std::map<uint32_t, std::vector<uint32_t>> expected = {
      {0x2554, {0xF9DD, 0xF9FA}}, {0x2557, {0xF9DF, 0xF9FB}}, {0x255A, {0xF9E3, 0xF9FC}},
      {0x255D, {0xF9E5, 0xF9FD}}, {0x2588, {0xA269, 0xF9FE}}, {0x5140, {0xA461, 0xC94A}},
      {0x5341, {0xA2CC, 0xA451}}, {0x5344, {0x818F, 0xA2CD}}, {0x5345, {0xA2CE, 0xA4CA}},
      {0x55C0, {0xDCD1, 0xDDFC}},
  };
  std::map<uint32_t, std::vector<uint32_t>> repeated;
  for (const auto &[value, codes] : rows_of)
    if (value != REPLACEMENT && codes.size() > 1) repeated[value] = codes;
  EXPECT_EQ(repeated, expected);
}

TEST(TableValues, ExtensionIdeographsCompleteTheUnifiedIdeographs) {
  std::set<uint32_t> extension, others;
  size_t extension_rows = 0;
  for (const big5p_unicode_entry &row : big5p_unicode_tab) {
    if (!is_extension_ideograph(row.big5p)) {
      // Symbols and U+FFFD are left out here, so others holds ideographs of the unified range
      // alone.
      if (in(row.ucs4, 0x4E00, 0x9FA5)) others.insert(row.ucs4);
      continue;
    }
    ++extension_rows;
    EXPECT_TRUE(in(row.ucs4, 0x4E02, 0x9FA5)) << std::hex << "0x" << row.big5p;
    // insert reports false for a value already present, so this also proves that the extension
    // rows never repeat one another.
    EXPECT_TRUE(extension.insert(row.ucs4).second)
        << std::hex << "0x" << row.big5p << " repeats U+" << row.ucs4;
  }
  EXPECT_EQ(extension_rows, 7809u);

  std::set<uint32_t> both;
  for (uint32_t v : extension)
    if (others.count(v)) both.insert(v);
  // U+5344 stands at 0x818F among the extension rows and at 0xA2CD in the Big5 area. With this
  // single overlap, the full range of 20902 ideographs is 7809 extension values plus 13094 others
  // less 1.
  EXPECT_EQ(both, std::set<uint32_t>{0x5344});
  for (uint32_t v = 0x4E00; v <= 0x9FA5; ++v)
    EXPECT_TRUE(extension.count(v) || others.count(v)) << std::hex << "U+" << v << " missing";
}

struct row_case {
  uint32_t code;
  uint32_t value;
};

TEST(TableRows, TellingRowsHoldTheirValues) {
  // The picks sit mostly at region edges, where a shifted row would show. 0x817E and 0x8180
  // enclose the empty column 0x7F, and 0xA3FE to 0xC7F3 steps from U+6BB8 to U+6BB9 across the gap
  // between the two inner runs.
  const row_case cases[] = {
      // Extension-ideograph regions outside the Big5 area.
      {0x8140, 0x8488},
      {0x817E, 0x7B89},
      {0x8180, 0x4E28},
      {0x818F, 0x5344},
      {0x81A0, 0x52FD},
      {0x81A1, 0x7BA5},
      {0x81FE, 0x5675},
      {0x8340, 0x9BFA},
      {0x8480, 0x4E21},
      {0x84A0, 0x534F},
      {0x8E40, 0x8038},
      {0xA040, 0x8217},
      {0xA0FC, 0x9F62},
      {0xA180, 0x6B8B},
      {0xA1A0, 0x73E2},
      {0xA480, 0x80FF},
      {0xA4A0, 0x8ED0},
      {0xF9A0, 0x530C},
      {0xFA80, 0x7F37},
      {0xFEA0, 0x5318},
      // Extension ideographs inside the Big5 area, one sequence.
      {0xA3E1, 0x532C},
      {0xA3FE, 0x6BB8},
      {0xC7F3, 0x6BB9},
      {0xC840, 0x7B29},
      {0xC8FE, 0x77D6},
      // Ordinary Big5 characters.
      {0xA140, 0x3000},
      {0xA1B1, 0x00A7},
      {0xA244, 0xFFE5},
      {0xA440, 0x4E00},
      // Codes without a character.
      {0x817F, REPLACEMENT},
      {0xFE7F, REPLACEMENT},
      {0x8440, REPLACEMENT},
      {0xFAA1, REPLACEMENT},
      {0xA0FD, REPLACEMENT},
      {0xA0FE, REPLACEMENT},
  };
  for (const row_case &c : cases)
    EXPECT_EQ(value_of(c.code), c.value) << std::hex << "0x" << c.code;
}

// Consecutive values from first on: run(0x2170, 10) ends at 0x2179.
std::vector<uint32_t> run(uint32_t first, size_t count) {
  std::vector<uint32_t> values;
  for (size_t i = 0; i < count; ++i) values.push_back(first + static_cast<uint32_t>(i));
  return values;
}

std::vector<uint32_t> values_of(const std::vector<uint32_t> &codes) {
  std::vector<uint32_t> values;
  for (uint32_t code : codes) values.push_back(value_of(code));
  return values;
}

std::vector<uint32_t> joined(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> all;
  for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The cells of the Big5 area where the table departs from code page 950.
TEST(TableBig5Area, ListedCellsHoldTheTablesOwnValues) {
  const row_case singles[] = {
      {0xA156, 0x2015}, {0xA1C2, 0x203E}, {0xA2A4, 0x2501}, {0xA2A5, 0x251D}, {0xA2A6, 0x253F},
      {0xA2A7, 0x2525}, {0xC255, 0x5F5E}, {0xC94A, 0x5140}, {0xDDFC, 0x55C0},
  };
  for (const row_case &c : singles) EXPECT_EQ(value_of(c.code), c.value) << std::hex << c.code;

  // The range has 33 cells: 0xA3C0 to 0xA3DF count up from U+2400 to U+241F, then 0xA3E0 jumps to
  // U+2421.
  EXPECT_EQ(values_of(big5_cells(0xA3C0, 0xA3E0)), joined({run(0x2400, 32), {0x2421}}));

  // The parts add up to 239 values, 30 + 26 + 14 + 83 + 86, one for each Big5 cell from 0xC6A1 to
  // 0xC7F2 (94 + 63 + 82). A value added or dropped shifts all that follow and fails the
  // comparison.
  const std::vector<uint32_t> symbols = joined({
      run(0x2460, 10),  // circled digits
      run(0x2474, 10),  // parenthesized digits
      run(0x2170, 10),  // small Roman numerals
      {0x4E36, 0x4E3F, 0x4E85, 0x4EA0, 0x5182, 0x5196, 0x51AB, 0x52F9, 0x5338,
       0x5369, 0x53B6, 0x590A, 0x5B80, 0x5DDB, 0x5E7A, 0x5E7F, 0x5EF4, 0x5F50,
       0x5F61, 0x6534, 0x65E0, 0x7592, 0x7676, 0x8FB5, 0x96B6, 0x5902},
      {0xFF3E, 0x30FD, 0x30FE, 0x309D, 0x309E, 0xFF02, 0x309B, 0x309C, 0x30FB, 0x3007, 0x30FC,
       0xFF3B, 0xFF3D, 0x273D},
      run(0x3041, 83),  // hiragana
      run(0x30A1, 86),  // katakana
  });
  EXPECT_EQ(values_of(big5_cells(0xC6A1, 0xC7F2)), symbols);

  // These five are the second copies of box-drawing and block characters: 0xF9FA repeats 0xF9DD,
  // for example, and 0xF9FE repeats 0xA269.
  EXPECT_EQ(values_of(big5_cells(0xF9FA, 0xF9FE)),
            (std::vector<uint32_t>{0x2554, 0x2557, 0x255A, 0x255D, 0x2588}));
}

}  // namespace
