// Lead bytes and code units that begin no character, or begin one only with
// the right bytes after them, put at every place of three blocks of clean
// text: each kernel must leave them to the character loop exactly as the
// plain loop reads them, for every pair and every CPU level. The table is the
// input encoding's: for UTF-8 the lead bytes of every length, those that can
// begin no character (C0, C1, F5-FF) and continuation bytes, each followed by
// continuation bytes of every count and range; for BIG5+ lead bytes and
// bytes that are none, followed by every kind of trail byte and non-trail
// byte; for UTF-16 and UCS-2 surrogates of either half, noncharacters and the
// byte-order mark, followed by either half or a character; for UTF-32 units
// above U+10FFFF and surrogates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "tests/reliability/kernel_edges.h"

namespace {

using kernel_edges::input_form;
using kernel_edges::PairLevelTest;
using kernel_edges::room_end;

using LeadBytes = PairLevelTest;

struct piece_table {
  std::vector<std::string> leads;
  std::vector<std::string> follows;  // what comes after a lead, before the clean text goes on
};

std::vector<std::string> units(const input_form &f, std::initializer_list<uint32_t> values) {
  std::vector<std::string> out;
  for (uint32_t v : values) out.push_back(f.unit_bytes(v));
  return out;
}

piece_table table_of(const input_form &f) {
  if (f.name == "UTF-8")
    return {{"\xC0", "\xC1", "\xC2", "\xDF", "\xE0", "\xE4", "\xED", "\xEF", "\xF0", "\xF4", "\xF5",
             "\xF7", "\xF8", "\xF9", "\xFB", "\xFC", "\xFD", "\xFE", "\xFF", "\x80", "\xBF"},
            {"", "\x80", "\x80\x80", "\x80\x80\x80", "\xBF\xBF", "\xA0\x80", "\x9F\xBF",
             "\x90\x80\x80", "\xB8\x80", "\x80\x80\x80\x80\x80"}};
  if (f.name == "BIG5+")
    return {
        {"\x80", "\x81", "\xA1", "\xA3", "\xA4", "\xC6", "\xC7", "\xC8", "\xF9", "\xFE", "\xFF"},
        {"", std::string(1, '\0'), "\x39", "\x40", "\x7E", "\x7F", "\x80", "\xA0", "\xA1", "\xFE",
         "\xFF"}};
  if (f.unit == 2) {
    std::vector<std::string> follows = units(f, {0xDC00, 0xD800, 0xDBFF, 0xDFFF, 0x0041});
    follows.insert(follows.begin(), "");
    return {units(f, {0x0000, 0x0041, 0x007F, 0x0080, 0x00FF, 0x0100, 0x4E00, 0xD800, 0xDBFF,
                      0xDC00, 0xDFFF, 0xE000, 0xFEFF, 0xFFFE, 0xFFFF}),
            follows};
  }
  if (f.unit == 4) {
    std::vector<std::string> follows = units(f, {0xDC00, 0x41, 0x110000});
    follows.insert(follows.begin(), "");
    return {units(f, {0x0, 0x41, 0xD800, 0xDFFF, 0xFEFF, 0xFFFE, 0xFFFF, 0x1F600, 0x10FFFF,
                      0x110000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFE0000}),
            follows};
  }
  return {};
}

TEST_P(LeadBytes, EveryLeadAndFollowerAtEveryPlaceOfABlock) {
  const input_form &f = form();
  const piece_table table = table_of(f);
  if (table.leads.empty()) GTEST_SKIP() << "no table of lead bytes for " << f.name;
  // The clean text, as characters of the form.
  std::string text;
  for (size_t i = 0; text.size() < 4 * 64; ++i) text += (i * 7) % 5 < 2 ? f.wide(i) : f.single(i);
  for (const std::string &lead : table.leads) {
    for (const std::string &follow : table.follows) {
      for (size_t at = 0; at <= 3 * 64 + 16; at += f.unit) {
        std::string input = text;
        input.insert(at, lead + follow);
        expect_same(input, ample(input.size()), room_end::pattern);
        expect_same(input, ample(input.size()), room_end::pattern,
                    ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX, true);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, LeadBytes, kernel_edges::every_pair_level(),
                         kernel_edges::pair_level_name);

}  // namespace
