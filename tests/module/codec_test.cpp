// The codec operations as the engine reaches them, through the descriptors:
// the BIG5+ reader and lookup, the hex-digit values, and the UCS-2BE
// translation, writer and byte-order record.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/generic_iconv.h"
#include "tests/module/read_char_cases.h"
#include "tests/support/conversion.h"

namespace {

using big5p_test::from_hex;
using big5p_test::to_hex;

using read_char_cases::read_case;
using read_char_cases::UNTOUCHED;

TEST(Big5pReader, CutsAndValidatesCharacters) {
  // The columns are the input bytes, the return value, the error left in the state, and inc. The
  // return value is the length of the character or of the illegal sequence. It is 0 with EINVAL
  // for a lone lead byte, since whether the pair is legal depends on a byte that has not arrived.
  const read_case cases[] = {
      // First byte below 0x80: a character by itself, whatever follows.
      {"00", 1, 0, 0x00},
      {"3F", 1, 0, 0x3F},
      {"40", 1, 0, 0x40},
      {"7F", 1, 0, 0x7F},
      {"41 A4", 1, 0, 0x41},
      // 0x80 and 0xFF cannot start a character.
      {"80", 1, EILSEQ, UNTOUCHED},
      {"FF 40", 1, EILSEQ, UNTOUCHED},
      // Lead byte and trail byte; the reader never looks past the pair.
      {"81 40", 2, 0, 0x8140},
      {"FE FE", 2, 0, 0xFEFE},
      {"A1 7F", 2, 0, 0xA17F},
      {"A4 80", 2, 0, 0xA480},
      {"A4 A0 FF", 2, 0, 0xA4A0},
      // Lead byte and a byte that cannot be a trail: both bytes are illegal.
      {"A4 0A", 2, EILSEQ, UNTOUCHED},
      {"81 3F", 2, EILSEQ, UNTOUCHED},
      {"A4 00", 2, EILSEQ, UNTOUCHED},
      {"FE FF", 2, EILSEQ, UNTOUCHED},
      // Lead byte as the last byte available.
      {"A4", 0, EINVAL, UNTOUCHED},
      {"81", 0, EINVAL, UNTOUCHED},
      {"FE", 0, EINVAL, UNTOUCHED},
  };
  read_char_cases::expect_read_cases(big5p_desc, cases);
}

// Every first byte and every byte after a lead byte, against the byte
// classes: a lead is 0x81-0xFE, a trail 0x40-0xFE.
TEST(Big5pReader, ClassifiesEveryBytePair) {
  // All 65,536 pairs go through the reader. The checks are ASSERTs, so a wrong class boundary ends
  // the test at the first bad pair instead of flooding the log.
  for (unsigned b0 = 0; b0 <= 0xFF; ++b0) {
    for (unsigned b1 = 0; b1 <= 0xFF; ++b1) {
      const unsigned char bytes[] = {static_cast<unsigned char>(b0),
                                     static_cast<unsigned char>(b1)};
      // State and inc are new for each pair, so an error or value left by the previous pair cannot
      // satisfy the checks below.
      generic_iconv_state st{};
      uint32_t inc = UNTOUCHED;
      const int result = big5p_desc.read_char(&st, bytes, 2, &inc);
      const bool lead = b0 >= 0x81 && b0 <= 0xFE;
      const bool trail = b1 >= 0x40 && b1 <= 0xFE;
      // b1 still runs through all its values here, which proves that the second byte has no
      // influence on a single-byte character.
      if (b0 < 0x80) {
        ASSERT_TRUE(result == 1 && st._errno == 0 && inc == b0) << b0;
      } else if (!lead) {
        // Just 0x80 and 0xFF get here. The illegal length is 1, not 2, so the byte after them is
        // still there to be read as a character of its own.
        ASSERT_TRUE(result == 1 && st._errno == EILSEQ && inc == UNTOUCHED) << b0;
      } else if (trail) {
        // The inc is the pair read high byte first: A4 40 gives 0xA4 * 256 + 0x40 = 0xA440.
        ASSERT_TRUE(result == 2 && st._errno == 0 && inc == b0 * 256 + b1) << b0 << " " << b1;
      } else {
        ASSERT_TRUE(result == 2 && st._errno == EILSEQ && inc == UNTOUCHED) << b0 << " " << b1;
      }
    }
  }
}

// UNTOUCHED serves both as the preset of the output and as the mark of an expected failure, so one
// comparison checks the value on success and the absence of a store on failure.
struct lookup_case {
  uint32_t inc;
  uint32_t ucs4;  // UNTOUCHED when the lookup must fail
};

// Telling incs through the descriptor; tests/lookup/ proves the lookup over
// every value.
TEST(Big5pLookup, TranslatesIncsAndRejectsCodesWithoutARow) {
  // A result of 0xFFFD is a successful lookup: 0xFEFE returns 4 and stores 0xFFFD, while 0x4041
  // returns 0 and stores nothing.
  const lookup_case cases[] = {
      {0x00, 0x0000},      {0x41, 0x0041},      {0x7F, 0x007F},          {0x8140, 0x8488},
      {0xA440, 0x4E00},    {0xFEFE, 0xFFFD},    {0xA17F, 0xFFFD},        {0x8440, 0xFFFD},
      {0x8480, 0x4E21},    {0x4041, UNTOUCHED}, {0x80FF, UNTOUCHED},     {0xFF40, UNTOUCHED},
      {0x8100, UNTOUCHED}, {0x81FF, UNTOUCHED}, {0x41424344, UNTOUCHED},
  };
  for (const lookup_case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "inc 0x" << c.inc);
    uint32_t ucs4 = UNTOUCHED;
    uint64_t len = UNTOUCHED;
    const int result = big5p_desc.inc_to_ucs4(&ucs4, &len, c.inc);
    const bool found = c.ucs4 != UNTOUCHED;
    EXPECT_EQ(result, found ? 4 : 0);
    EXPECT_EQ(ucs4, c.ucs4);
    EXPECT_EQ(len, found ? 4u : UNTOUCHED);
  }
}

TEST(HexDigits, BothDescriptorsGiveTheValuesOfHexDigits) {
  // The characters next to the digit ranges catch off-by-one bounds. 0x130 and INT_MIN + 0x30 have
  // the low byte of '0', so code that narrowed the argument to a byte would wrongly give 0.
  // INT_MIN would overflow a plain c - '0'.
  const struct {
    int c;
    int value;
  } cases[] = {
      {'0', 0},     {'9', 9},    {'a', 10}, {'A', 10},     {'f', 15},
      {'F', 15},    {'g', -1},   {'G', -1}, {'@', -1},     {'/', -1},
      {':', -1},    {'`', -1},   {' ', -1}, {0, -1},       {0x80, -1},
      {0xFF10, -1}, {0x130, -1}, {-1, -1},  {INT_MIN, -1}, {INT_MIN + 0x30, -1},
  };
  for (const encoding_desc *desc : {&big5p_desc, &ucs2be_desc})
    for (const auto &c : cases) EXPECT_EQ(desc->hex_to_int(c.c), c.value) << c.c;
}

TEST(Descriptors, CarryTheReplacementTextAndPrefixes) {
  for (const encoding_desc *desc : {&big5p_desc, &ucs2be_desc}) {
    // The lengths count bytes, not characters: one '?' is a 4-byte unit and a four-character
    // prefix takes 16. They are asserted before the arrays are indexed.
    ASSERT_EQ(desc->non_id_chars_len, 4u);
    EXPECT_EQ(desc->non_id_chars[0], uint32_t{'?'});
    ASSERT_EQ(desc->non_id_prefix_len, 16u);
    ASSERT_EQ(desc->illegal_prefix_len, 16u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(desc->non_id_prefix[i], uint32_t("NI--"[i]));
      EXPECT_EQ(desc->illegal_prefix[i], uint32_t("IL--"[i]));
    }
  }
  // BIG5+ keeps no record per handle, so its initialiser is null and a caller has to test the
  // pointer before calling it.
  EXPECT_EQ(big5p_desc.init_udata, nullptr);
  EXPECT_NE(ucs2be_desc.init_udata, nullptr);
}

TEST(Ucs2Translation, AcceptsExactlyTheCodePointsOfUcs2) {
  // The rows sit on both sides of each boundary. 0x10000 must be refused rather than cut to its
  // low 16 bits, which would turn it into U+0000.
  const struct {
    uint32_t code_point;
    bool accepted;
  } cases[] = {
      {0x0000, true},  {0x0041, true},   {0xD7FF, true},    {0xE000, true},      {0xFFFD, true},
      {0xD800, false}, {0xDBFF, false},  {0xDC00, false},   {0xDFFF, false},     {0xFFFE, false},
      {0xFFFF, false}, {0x10000, false}, {0x10FFFF, false}, {0xFFFFFFFF, false},
  };
  for (const auto &c : cases) {
    uint32_t inc = UNTOUCHED;
    // The last argument is the input size in bytes, and the result is 4 for an accepted code point
    // or 0 for a refused one.
    const int result = ucs2be_desc.ucs4_to_inc(&inc, &c.code_point, sizeof(uint32_t));
    EXPECT_EQ(result, c.accepted ? 4 : 0) << std::hex << c.code_point;
    EXPECT_EQ(inc, c.accepted ? c.code_point : UNTOUCHED) << std::hex << c.code_point;
  }
}

// A state record with the UCS-2BE byte-order record, as an open handle has.
struct ucs2_state {
  // The object owns the record that init_udata allocates and releases it with free. The state
  // starts zeroed, so the initialiser sees a null pointer and makes a new record.
  generic_iconv_state st{};
  ucs2_state() { EXPECT_EQ(ucs2be_desc.init_udata(&st.to_enc_udata), 1); }
  ~ucs2_state() { std::free(st.to_enc_udata); }
  unicode_udata &record() { return *static_cast<unicode_udata *>(st.to_enc_udata); }
};

TEST(Ucs2Writer, WritesTwoBytesHighFirstOrNothing) {
  const struct {
    uint32_t inc;
    size_t room;
    int result;
    const char *written;
  } cases[] = {
      {0x0041, 2, 2, "00 41"}, {0x8488, 2, 2, "84 88"}, {0xFFFD, 3, 2, "FF FD"},
      {0x0000, 8, 2, "00 00"}, {0x0041, 1, 0, ""},      {0x0041, 0, 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.inc << " room " << c.room);
    // A new record per case makes each write the first of its handle, the one at which a
    // byte-order mark would appear.
    ucs2_state s;
    unsigned char out[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    const int result = ucs2be_desc.output_char(&s.st, c.inc, out, c.room);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(s.st._errno, c.result == 0 ? E2BIG : 0);
    const size_t shown = c.result > 0 ? static_cast<size_t>(c.result) : 0;
    EXPECT_EQ(to_hex(std::string(reinterpret_cast<char *>(out), shown)), c.written);
    // With room 1 nothing may be stored, not even the high byte 00, so all eight filler bytes must
    // survive.
    for (size_t i = shown; i < sizeof(out); ++i) EXPECT_EQ(out[i], 0xAA) << "byte " << i;
  }
}

TEST(Ucs2ByteOrder, FirstCharacterAssignsBigEndianWithoutAMark) {
  ucs2_state s;
  EXPECT_EQ(s.record().endianness_assigned, 0u);
  EXPECT_EQ(s.record().little_endian, 0u);
  EXPECT_EQ(s.record().bom_written, 0u);
  unsigned char out[2];
  // The result of 2 is what rules out a mark, which would have needed two more bytes.
  ASSERT_EQ(ucs2be_desc.output_char(&s.st, 0x41, out, sizeof(out)), 2);
  EXPECT_EQ(s.record().endianness_assigned, 1u);
  EXPECT_EQ(s.record().little_endian, 0u);
  // bom_written is set although no mark was output: it records that the question is settled, not
  // that the bytes FE FF exist.
  EXPECT_EQ(s.record().bom_written, 1u);
}

TEST(Ucs2ByteOrder, InitialisingAgainReusesAndClearsTheRecord) {
  ucs2_state s;
  void *const first = s.st.to_enc_udata;
  // Non-zero values go in first, since clearing a record that was already zero would prove
  // nothing.
  s.record().endianness_assigned = 1;
  s.record().little_endian = 1;
  s.record().bom_written = 1;
  EXPECT_EQ(ucs2be_desc.init_udata(&s.st.to_enc_udata), 1);
  // The same address shows that the old record was kept. A replacement would leave the first one
  // without an owner, as the destructor frees just the current pointer.
  EXPECT_EQ(s.st.to_enc_udata, first);
  EXPECT_EQ(s.record().endianness_assigned, 0u);
  EXPECT_EQ(s.record().little_endian, 0u);
  EXPECT_EQ(s.record().bom_written, 0u);
}

}  // namespace
