// The UTF-8 codec as the engine reaches it, through utf8_desc: the reader
// against a table of cases and against a decoder written from the
// definition of UTF-8, the translation and the writer, every scalar value
// written and read back, the descriptor's texts, and the codec's
// compile-time record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "encodings/UTF-8_ops.h"
#include "encodings/UTF-8_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "tests/module/read_char_cases.h"
#include "tests/support/conversion.h"

namespace {

using big5p_test::from_hex;
using big5p_test::to_hex;

using read_char_cases::read_case;
using read_char_cases::UNTOUCHED;

bool is_surrogate(uint32_t code_point) { return code_point >= 0xD800 && code_point <= 0xDFFF; }

const read_case READER_CASES[] = {
    // The first and last sequence of every row of the table of well-formed
    // byte sequences.
    {"00", 1, 0, 0x0000},
    {"7F", 1, 0, 0x007F},
    {"C2 80", 2, 0, 0x0080},
    {"DF BF", 2, 0, 0x07FF},
    {"E0 A0 80", 3, 0, 0x0800},
    {"E0 BF BF", 3, 0, 0x0FFF},
    {"E1 80 80", 3, 0, 0x1000},
    {"EC BF BF", 3, 0, 0xCFFF},
    {"ED 80 80", 3, 0, 0xD000},
    {"ED 9F BF", 3, 0, 0xD7FF},
    {"EE 80 80", 3, 0, 0xE000},
    {"EF BF BF", 3, 0, 0xFFFF},
    {"F0 90 80 80", 4, 0, 0x10000},
    {"F0 BF BF BF", 4, 0, 0x3FFFF},
    {"F1 80 80 80", 4, 0, 0x40000},
    {"F3 BF BF BF", 4, 0, 0xFFFFF},
    {"F4 80 80 80", 4, 0, 0x100000},
    {"F4 8F BF BF", 4, 0, 0x10FFFF},
    // The byte-order mark and the noncharacters are ordinary characters.
    {"EF BB BF", 3, 0, 0xFEFF},
    {"EF BF BE", 3, 0, 0xFFFE},
    {"EF B7 90", 3, 0, 0xFDD0},
    {"EF BF BD", 3, 0, 0xFFFD},
    {"F0 9F BF BF", 4, 0, 0x1FFFF},
    // The reader never looks past the character.
    {"41 80", 1, 0, 0x41},
    {"C3 A9 FF", 2, 0, 0xE9},
    {"E4 B8 80 41", 3, 0, 0x4E00},
    {"F0 9F 98 80 80", 4, 0, 0x1F600},
    // Bytes that start no sequence: continuation bytes, C0 and C1 (only
    // overlong forms), F5-FF (only values above U+10FFFF or no UTF-8 at
    // all). Each is a sequence of 1, whatever follows.
    {"80", 1, EILSEQ, UNTOUCHED},
    {"BF 80", 1, EILSEQ, UNTOUCHED},
    {"C0 80", 1, EILSEQ, UNTOUCHED},
    {"C0", 1, EILSEQ, UNTOUCHED},
    {"C1 BF", 1, EILSEQ, UNTOUCHED},
    {"F5 80 80 80", 1, EILSEQ, UNTOUCHED},
    {"F7 BF BF BF", 1, EILSEQ, UNTOUCHED},
    {"F8 88 80 80 80", 1, EILSEQ, UNTOUCHED},
    {"FE", 1, EILSEQ, UNTOUCHED},
    {"FF", 1, EILSEQ, UNTOUCHED},
    // A second byte outside its lead's range ends the maximal subpart at
    // the lead: overlong forms, surrogates, values above U+10FFFF, and
    // anything that is no continuation byte.
    {"E0 80 80", 1, EILSEQ, UNTOUCHED},
    {"E0 9F BF", 1, EILSEQ, UNTOUCHED},
    {"E0 80", 1, EILSEQ, UNTOUCHED},
    {"ED A0 80", 1, EILSEQ, UNTOUCHED},
    {"ED BF BF", 1, EILSEQ, UNTOUCHED},
    {"ED A0", 1, EILSEQ, UNTOUCHED},
    {"F0 80 80 80", 1, EILSEQ, UNTOUCHED},
    {"F0 8F BF BF", 1, EILSEQ, UNTOUCHED},
    {"F4 90 80 80", 1, EILSEQ, UNTOUCHED},
    {"F4 BF BF BF", 1, EILSEQ, UNTOUCHED},
    {"F4 90", 1, EILSEQ, UNTOUCHED},
    {"C2 41", 1, EILSEQ, UNTOUCHED},
    {"C2 C0", 1, EILSEQ, UNTOUCHED},
    {"DF 7F", 1, EILSEQ, UNTOUCHED},
    {"E4 41", 1, EILSEQ, UNTOUCHED},
    {"E4 E4 B8 80", 1, EILSEQ, UNTOUCHED},
    {"F1 00 80 80", 1, EILSEQ, UNTOUCHED},
    // A later byte that is no continuation byte ends it after the bytes
    // before it.
    {"E4 B8 41", 2, EILSEQ, UNTOUCHED},
    {"E1 80 C0", 2, EILSEQ, UNTOUCHED},
    {"ED 9F 7F", 2, EILSEQ, UNTOUCHED},
    {"F0 90 41", 2, EILSEQ, UNTOUCHED},
    {"F4 8F C0 80", 2, EILSEQ, UNTOUCHED},
    {"F0 90 80 41", 3, EILSEQ, UNTOUCHED},
    {"F1 80 80 C0", 3, EILSEQ, UNTOUCHED},
    {"F3 BF BF F4 8F BF BF", 3, EILSEQ, UNTOUCHED},
    // The input ends inside a character at every byte of each length:
    // nothing is consumed.
    {"C2", 0, EINVAL, UNTOUCHED},
    {"DF", 0, EINVAL, UNTOUCHED},
    {"E0", 0, EINVAL, UNTOUCHED},
    {"E0 A0", 0, EINVAL, UNTOUCHED},
    {"E4", 0, EINVAL, UNTOUCHED},
    {"E4 B8", 0, EINVAL, UNTOUCHED},
    {"ED 9F", 0, EINVAL, UNTOUCHED},
    {"EF BF", 0, EINVAL, UNTOUCHED},
    {"F0", 0, EINVAL, UNTOUCHED},
    {"F0 90", 0, EINVAL, UNTOUCHED},
    {"F0 90 80", 0, EINVAL, UNTOUCHED},
    {"F1 80 80", 0, EINVAL, UNTOUCHED},
    {"F3", 0, EINVAL, UNTOUCHED},
    {"F4 8F", 0, EINVAL, UNTOUCHED},
    {"F4 8F BF", 0, EINVAL, UNTOUCHED},
};

TEST(Utf8Reader, ReadsWellFormedSequencesAndCutsIllFormedOnesAtTheirMaximalSubpart) {
  read_char_cases::expect_read_cases(utf8_desc, READER_CASES);
}

// UTF-8 from its definition, without the table of second-byte ranges: a
// sequence of n bytes has the bit pattern of its length (lead 0xxxxxxx,
// 110xxxxx, 1110xxxx or 11110xxx, then n - 1 bytes 10xxxxxx) and encodes a
// scalar value that needs exactly n bytes.
constexpr uint32_t SHORTEST_FIRST[] = {0, 0x0000, 0x0080, 0x0800, 0x10000};
constexpr uint32_t SHORTEST_LAST[] = {0, 0x007F, 0x07FF, 0xFFFF, 0x10FFFF};

// The value of len bytes that have the bit pattern of a len-byte sequence.
std::optional<uint32_t> pattern_value(const unsigned char *bytes, int len) {
  constexpr unsigned LEAD_MASK[] = {0, 0x80, 0xE0, 0xF0, 0xF8};
  constexpr unsigned LEAD_BITS[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  if ((bytes[0] & LEAD_MASK[len]) != LEAD_BITS[len]) return std::nullopt;
  uint32_t value = bytes[0] & ~LEAD_MASK[len] & 0xFF;
  for (int i = 1; i < len; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  return value;
}

bool encodes_in(uint32_t value, int len) {
  return value >= SHORTEST_FIRST[len] && value <= SHORTEST_LAST[len] && !is_surrogate(value);
}

// Whether the first k bytes begin some well-formed sequence of len bytes.
// Completing them with continuation bytes reaches every value between the
// completion by 80s and the one by BFs, so the question is whether that
// span meets the scalar values of len bytes.
bool begins_sequence(const unsigned char *bytes, int k, int len) {
  unsigned char lowest[4];
  unsigned char highest[4];
  for (int i = 0; i < len; ++i) {
    lowest[i] = i < k ? bytes[i] : 0x80;
    highest[i] = i < k ? bytes[i] : 0xBF;
  }
  const std::optional<uint32_t> low = pattern_value(lowest, len);
  const std::optional<uint32_t> high = pattern_value(highest, len);
  if (!low || !high) return false;
  const uint32_t first = std::max(*low, SHORTEST_FIRST[len]);
  const uint32_t last = std::min(*high, SHORTEST_LAST[len]);
  return first <= last && !(is_surrogate(first) && is_surrogate(last));
}

// What reading n bytes must give: the character they start, or else the
// longest prefix of a well-formed sequence as the ill-formed sequence (at
// least one byte), or EINVAL when all n bytes are such a prefix.
read_case reference_read(const unsigned char *bytes, int n) {
  for (int len = 1; len <= std::min(n, 4); ++len) {
    const std::optional<uint32_t> value = pattern_value(bytes, len);
    if (value && encodes_in(*value, len)) return {"", len, 0, *value};
  }
  int prefix = 0;
  for (int k = 1; k <= std::min(n, 3); ++k) {
    bool begins = false;
    for (int len = k + 1; len <= 4; ++len) begins = begins || begins_sequence(bytes, k, len);
    if (!begins) break;
    prefix = k;
  }
  if (prefix == n) return {"", 0, EINVAL, UNTOUCHED};
  return {"", std::max(prefix, 1), EILSEQ, UNTOUCHED};
}

// Bytes that stand for every class a byte after the second can fall in:
// ASCII, each end of the continuation ranges of the table's rows, and lead
// bytes of each kind.
constexpr unsigned char LATER_BYTES[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                         0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF4, 0xFF};

// Every first byte with every second byte, and then each class of third and
// fourth byte, with 1 to 4 bytes available; the bytes end the buffer, so
// a sanitizer build catches a read past them.
TEST(Utf8Reader, AgreesWithADecoderByDefinitionOnEveryLeadAndSecondByte) {
  std::vector<unsigned char> buffer(4);
  uint64_t checked = 0;
  const auto check = [&](std::initializer_list<unsigned> bytes) {
    const int n = static_cast<int>(bytes.size());
    unsigned char *const at = buffer.data() + buffer.size() - n;
    std::copy(bytes.begin(), bytes.end(), at);
    const read_case want = reference_read(at, n);
    generic_iconv_state st{};
    uint32_t inc = UNTOUCHED;
    const int result = utf8_desc.read_char(&st, at, static_cast<uint64_t>(n), &inc);
    ++checked;
    if (result == want.result && st._errno == want.error && inc == want.inc) return true;
    ADD_FAILURE() << to_hex(std::string(at, at + n)) << ": result " << result << " errno "
                  << st._errno << " inc " << std::hex << inc << ", want " << std::dec << want.result
                  << " " << want.error << " " << std::hex << want.inc;
    return false;
  };
  for (unsigned b0 = 0; b0 <= 0xFF; ++b0) {
    ASSERT_TRUE(check({b0}));
    for (unsigned b1 = 0; b1 <= 0xFF; ++b1) {
      ASSERT_TRUE(check({b0, b1}));
      if (b0 < 0xE0) continue;  // later bytes are read only after a lead of 3 or 4
      for (const unsigned b2 : LATER_BYTES) {
        ASSERT_TRUE(check({b0, b1, b2}));
        for (const unsigned b3 : LATER_BYTES) ASSERT_TRUE(check({b0, b1, b2, b3}));
      }
    }
  }
  EXPECT_GT(checked, 0x10000u);
}

TEST(Utf8Translation, AcceptsEveryScalarValueAndNoSurrogate) {
  const struct {
    uint32_t code_point;
    bool accepted;
  } cases[] = {
      {0x0000, true},  {0x007F, true},    {0x0080, true},      {0xD7FF, true},      {0xE000, true},
      {0xFEFF, true},  {0xFFFD, true},    {0xFFFE, true},      {0xFFFF, true},      {0x10000, true},
      {0x1F600, true}, {0x10FFFF, true},  {0xD800, false},     {0xDBFF, false},     {0xDC00, false},
      {0xDFFF, false}, {0x110000, false}, {0x7FFFFFFF, false}, {0xFFFFFFFF, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code_point);
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(utf8_desc.ucs4_to_inc(&inc, &c.code_point, sizeof(uint32_t)), c.accepted ? 4 : 0);
    EXPECT_EQ(inc, c.accepted ? c.code_point : UNTOUCHED);
  }
}

TEST(Utf8Writer, WritesEachLengthWholeOrRecordsE2bigAndWritesNothing) {
  const struct {
    uint32_t inc;
    const char *bytes;
  } cases[] = {
      {0x0000, "00"},           {0x0041, "41"},           {0x007F, "7F"},
      {0x0080, "C2 80"},        {0x00E9, "C3 A9"},        {0x07FF, "DF BF"},
      {0x0800, "E0 A0 80"},     {0x4E00, "E4 B8 80"},     {0xD7FF, "ED 9F BF"},
      {0xE000, "EE 80 80"},     {0xFFFD, "EF BF BD"},     {0xFFFF, "EF BF BF"},
      {0x10000, "F0 90 80 80"}, {0x1F600, "F0 9F 98 80"}, {0x10FFFF, "F4 8F BF BF"},
  };
  for (const auto &c : cases) {
    const std::string want = from_hex(c.bytes);
    for (size_t room = 0; room <= want.size() + 1; ++room) {
      SCOPED_TRACE(testing::Message() << std::hex << c.inc << " room " << std::dec << room);
      generic_iconv_state st{};
      unsigned char out[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
      const int result = utf8_desc.output_char(&st, c.inc, out, room);
      const bool fits = room >= want.size();
      EXPECT_EQ(result, fits ? static_cast<int>(want.size()) : 0);
      EXPECT_EQ(st._errno, fits ? 0 : E2BIG);
      const size_t written = fits ? want.size() : 0;
      EXPECT_EQ(to_hex(std::string(out, out + written)), fits ? to_hex(want) : "");
      for (size_t i = written; i < sizeof(out); ++i) EXPECT_EQ(out[i], 0xAA) << "byte " << i;
    }
  }
}

// Every code point through the to-role and back through the from-role:
// the scalar values come back with the length their size gives, read from
// exactly the bytes written; the surrogates are refused on the way in.
TEST(Utf8RoundTrip, EveryScalarValueIsWrittenAndReadBack) {
  std::vector<unsigned char> buffer(4);
  for (uint32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    uint32_t inc = UNTOUCHED;
    const int translated = utf8_desc.ucs4_to_inc(&inc, &code_point, sizeof(uint32_t));
    if (is_surrogate(code_point)) {
      ASSERT_TRUE(translated == 0 && inc == UNTOUCHED) << std::hex << code_point;
      continue;
    }
    ASSERT_TRUE(translated == 4 && inc == code_point) << std::hex << code_point;
    const int len = code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
    unsigned char *const at = buffer.data() + buffer.size() - len;
    generic_iconv_state st{};
    ASSERT_EQ(utf8_desc.output_char(&st, inc, at, static_cast<uint64_t>(len)), len)
        << std::hex << code_point;
    uint32_t read = UNTOUCHED;
    ASSERT_EQ(utf8_desc.read_char(&st, at, static_cast<uint64_t>(len), &read), len)
        << std::hex << code_point;
    ASSERT_TRUE(st._errno == 0 && read == code_point) << std::hex << code_point;
    uint32_t ucs4 = UNTOUCHED;
    uint64_t ucs4_len = UNTOUCHED;
    ASSERT_EQ(utf8_desc.inc_to_ucs4(&ucs4, &ucs4_len, read), 4);
    ASSERT_TRUE(ucs4 == code_point && ucs4_len == 4u) << std::hex << code_point;
  }
}

TEST(Utf8Descriptor, CarriesTheTextsAndBothRolesWithoutAPerHandleRecord) {
  ASSERT_EQ(utf8_desc.non_id_chars_len, 4u);
  EXPECT_EQ(utf8_desc.non_id_chars[0], uint32_t{'?'});
  ASSERT_EQ(utf8_desc.non_id_prefix_len, 16u);
  ASSERT_EQ(utf8_desc.illegal_prefix_len, 16u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(utf8_desc.non_id_prefix[i], uint32_t("NI--"[i]));
    EXPECT_EQ(utf8_desc.illegal_prefix[i], uint32_t("IL--"[i]));
  }
  EXPECT_EQ(utf8_desc.init_udata, nullptr);
  EXPECT_EQ(utf8_desc.save_udata, nullptr);
  EXPECT_EQ(utf8_desc.restore_udata, nullptr);
  EXPECT_EQ(utf8_desc.read_wchar, nullptr);
  EXPECT_EQ(utf8_desc.output_wchar, nullptr);
  EXPECT_EQ(utf8_desc.output_reset, nullptr);
  // Both roles: the reader and its translation, the translation and the
  // writer (their behaviour is proven above).
  EXPECT_NE(utf8_desc.read_char, nullptr);
  EXPECT_NE(utf8_desc.inc_to_ucs4, nullptr);
  EXPECT_NE(utf8_desc.ucs4_to_inc, nullptr);
  EXPECT_NE(utf8_desc.output_char, nullptr);
  const struct {
    int c;
    int value;
  } digits[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'A', 10},  {'f', 15},    {'F', 15},
                {'g', -1}, {'G', -1}, {' ', -1}, {0x80, -1}, {0xFF10, -1}, {-1, -1}};
  for (const auto &d : digits) EXPECT_EQ(utf8_desc.hex_to_int(d.c), d.value) << d.c;
}

// The record names the descriptor and keeps no per-handle record; its
// operations, this source's copy of the header's, read like the
// descriptor's.
TEST(Utf8OpsRecord, NamesTheDescriptorAndReadsLikeIt) {
  using record = utf8_codec::ops;
  static_assert(std::is_same_v<record::udata, generic_iconv_no_udata>);
  EXPECT_EQ(&record::desc(), &utf8_desc);
  encoding_desc bound = utf8_desc;
  bound.read_char = record::read_char;
  read_char_cases::expect_read_cases(bound, READER_CASES);
  uint32_t inc = UNTOUCHED;
  const uint32_t code_point = 0x1F600;
  ASSERT_EQ(record::ucs4_to_inc(&inc, &code_point, sizeof(code_point)), 4);
  generic_iconv_state st{};
  unsigned char out[4];
  ASSERT_EQ(record::output_char(&st, inc, out, sizeof(out)), 4);
  EXPECT_EQ(to_hex(std::string(out, out + 4)), "F0 9F 98 80");
  uint32_t ucs4 = UNTOUCHED;
  uint64_t len = 0;
  EXPECT_EQ(record::inc_to_ucs4(&ucs4, &len, inc), 4);
  EXPECT_EQ(ucs4, code_point);
}

TEST(Utf8AssertionDeathTest, BrokenPreconditionsAbortWithTheExpressionText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    void (*call)();
    const char *message;  // an extended regular expression
  } cases[] = {
      {[] {
         generic_iconv_state st{};
         const unsigned char byte = 0x41;
         uint32_t inc;
         utf8_desc.read_char(&st, &byte, 0, &inc);
       },
       "st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0"},
      {[] {
         const uint32_t text[] = {0x41, 0x42};
         uint32_t incs[2];
         utf8_desc.ucs4_to_inc(incs, text, sizeof(text));
       },
       "ucs4_len == sizeof\\(unsigned\\)"},
      {[] {
         generic_iconv_state st{};
         unsigned char out[4];
         utf8_desc.output_char(&st, 0xD800, out, sizeof(out));
       },
       "is_utf8_char\\(inc\\)"},
  };
  for (const auto &c : cases) EXPECT_DEATH(c.call(), c.message);
}

}  // namespace
