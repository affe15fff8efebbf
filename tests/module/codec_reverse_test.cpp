// The codec operations of the UCS-2BE to BIG5+ direction, as the engine
// reaches them through the descriptors: the UCS-2BE reader and its
// translation, and the BIG5+ writer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "tests/module/read_char_cases.h"
#include "tests/support/conversion.h"

namespace {

using big5p_test::from_hex;
using big5p_test::to_hex;

using read_char_cases::read_case;
using read_char_cases::UNTOUCHED;

TEST(Ucs2Reader, ReadsCodeUnitsHighByteFirst) {
  const read_case cases[] = {
      {"00 41", 2, 0, 0x0041},
      {"00 00", 2, 0, 0x0000},
      {"4E 00 00", 2, 0, 0x4E00},  // never looks past the code unit
      {"D7 FF", 2, 0, 0xD7FF},
      {"E0 00", 2, 0, 0xE000},
      {"FE FF", 2, 0, 0xFEFF},  // no byte-order mark in UCS-2BE: a character
      {"FF FE", 2, EILSEQ, UNTOUCHED},
      {"FF FD", 2, 0, 0xFFFD},
      {"FF FF 00 41", 2, EILSEQ, UNTOUCHED},
      {"D8 00", 2, EILSEQ, UNTOUCHED},  // UCS-2 has no surrogates
      {"DB FF DC 00", 2, EILSEQ, UNTOUCHED},
      {"DF FF", 2, EILSEQ, UNTOUCHED},
      {"00", 0, EINVAL, UNTOUCHED},  // one byte left: incomplete
      {"D8", 0, EINVAL, UNTOUCHED},
  };
  read_char_cases::expect_read_cases(ucs2be_desc, cases);
}

TEST(Ucs2Reader, TranslatesEveryIncItYieldsUnchanged) {
  for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const unsigned char bytes[] = {static_cast<unsigned char>(unit >> 8),
                                   static_cast<unsigned char>(unit)};
    generic_iconv_state st{};
    uint32_t inc = UNTOUCHED;
    if (ucs2be_desc.read_char(&st, bytes, 2, &inc) != 2 || st._errno != 0) continue;
    uint32_t ucs4 = UNTOUCHED;
    uint64_t len = UNTOUCHED;
    ASSERT_EQ(ucs2be_desc.inc_to_ucs4(&ucs4, &len, inc), 4) << std::hex << unit;
    ASSERT_EQ(ucs4, unit);
    ASSERT_EQ(len, 4u);
  }
}

TEST(Big5pWriter, WritesOneOrTwoBytesWholeOrNothing) {
  const struct {
    uint32_t inc;
    size_t room;
    const char *written;  // nullptr: E2BIG and nothing written
  } cases[] = {
      {0x00, 1, "00"},      {0x41, 1, "41"},      {0x7F, 3, "7F"},
      {0x8140, 2, "81 40"}, {0xA440, 3, "A4 40"}, {0xFEFE, 2, "FE FE"},
      {0x41, 0, nullptr},   {0xA440, 1, nullptr}, {0xA440, 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.inc << " room " << c.room);
    generic_iconv_state st{};
    unsigned char out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    const int result = big5p_desc.output_char(&st, c.inc, out, c.room);
    const std::string want = c.written ? from_hex(c.written) : "";
    EXPECT_EQ(result, static_cast<int>(want.size()));
    EXPECT_EQ(st._errno, c.written ? 0 : E2BIG);
    EXPECT_EQ(to_hex(std::string(reinterpret_cast<char *>(out), want.size())), to_hex(want));
    for (size_t i = want.size(); i < sizeof(out); ++i) EXPECT_EQ(out[i], 0xAA) << "byte " << i;
  }
}

}  // namespace
