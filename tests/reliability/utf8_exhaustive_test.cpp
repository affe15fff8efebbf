// The UTF-8 modules over whole sets of inputs: every code of the table read
// by BIG5+%UTF-8.so and every code point of its reverse direction written by
// UTF-8%BIG5+.so; every BMP code point through UTF-8%BIG5+.so under each
// non-identical policy against UCS-2BE%BIG5+.so on the same code point; and
// every first byte with patterns of continuation bytes, sequences of two to
// four bytes, against the independent model.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/reliability/module_calls.h"
#include "tests/reliability/reference_model.h"

namespace {

using namespace big5p_reference;
using big5p_reliability::call_outcome;
using big5p_reliability::handle;
using big5p_test::from_hex;

constexpr size_t ROOM = 128;

std::string two_bytes(uint32_t v) {
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

// A prefix and two upper-case hex digits for each byte, as ASCII (the same
// bytes in BIG5+ and UTF-8).
std::string escapes(const char *prefix, const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) out += std::string(prefix) + digits[b >> 4] + digits[b & 0x0F];
  return out;
}

std::string describe(const call_outcome &got) {
  return (got.failed ? "-1 errno " + std::to_string(got.error) : std::to_string(got.result)) +
         ", consumed " + std::to_string(got.consumed) + ", wrote [" + hex(got.written) + "]";
}

TEST(Utf8Tables, Big5pToUtf8ReadsEveryCodeAsItsUtf8) {
  const handle cd(0, direction::big5p_to_utf8);
  size_t codes = 0, without_character = 0, mismatches = 0;
  for (uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
    for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
      const uint32_t code = lead << 8 | trail;
      const uint32_t cp = code_point_of(code);
      ++codes;
      without_character += cp == 0xFFFD;
      const call_outcome got = big5p_reliability::convert(cd, two_bytes(code), ROOM);
      if ((got.failed || got.result != 0 || got.consumed != 2 || got.written != utf8(cp)) &&
          ++mismatches <= 10)
        ADD_FAILURE() << "code " << std::hex << code << ": " << describe(got) << ", want ["
                      << hex(utf8(cp)) << "]";
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(codes, 24066u);
  EXPECT_EQ(without_character, 2483u);
}

// For the ten code points with two codes the model writes the one common
// Big5 codecs write (reference_model.cpp).
TEST(Utf8Tables, Utf8ToBig5pWritesEveryCodePointAsItsCode) {
  const handle cd(0, direction::utf8_to_big5p);
  const std::vector<uint32_t> points = writable_code_points();
  EXPECT_EQ(points.size(), 21573u);
  size_t mismatches = 0;
  for (uint32_t cp : points) {
    const std::string want = two_bytes(*big5p_code_of(cp));
    const call_outcome got = big5p_reliability::convert(cd, utf8(cp), ROOM);
    if ((got.failed || got.result != 0 || got.consumed != utf8(cp).size() || got.written != want) &&
        ++mismatches <= 10)
      ADD_FAILURE() << "U+" << std::hex << cp << ": " << describe(got) << ", want [" << hex(want)
                    << "]";
  }
  EXPECT_EQ(mismatches, 0u);
}

// The ill-formed sequences of the Unicode Standard's examples, each cut into
// its maximal subparts: IL--XX for each of their bytes, one call.
TEST(Utf8Tables, IllFormedSequencesAreEscapedByMaximalSubpart) {
  const struct {
    const char *input;
    const char *output;
  } cases[] = {
      {"C0 80", "IL--C0IL--80"},
      {"E4 B8 41", "IL--E4IL--B8A"},
      {"ED A0 80", "IL--EDIL--A0IL--80"},
      {"F4 90 80 80", "IL--F4IL--90IL--80IL--80"},
      {"F0 9F 98 41", "IL--F0IL--9FIL--98A"},
      {"E0 80 BF", "IL--E0IL--80IL--BF"},
      {"F5 80", "IL--F5IL--80"},
  };
  for (const auto &c : cases) {
    const handle cd(REPLACE_HEX, direction::utf8_to_big5p);
    const call_outcome got = big5p_reliability::convert(cd, from_hex(c.input), ROOM);
    EXPECT_EQ(describe(got), describe({false, 0, c.output, from_hex(c.input).size(), 0}))
        << c.input;
  }
}

class EveryBmpCodePoint : public testing::TestWithParam<uint32_t> {};

// What UTF-8%BIG5+ does to a BMP code point is what UCS-2BE%BIG5+ does to
// it, but that the NI-- escapes show the UTF-8 bytes. Surrogates have no
// UTF-8 (their bytes are illegal input, the next test's concern); FFFE and
// FFFF are illegal UCS-2BE but characters in UTF-8, against the model.
TEST_P(EveryBmpCodePoint, WritesWhatTheUcs2beModuleWrites) {
  const uint32_t flags = GetParam();
  const handle utf8_cd(flags, direction::utf8_to_big5p);
  const handle ucs2_cd(flags, direction::reverse);
  size_t mismatches = 0;
  for (uint32_t cp = 0; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string input = utf8(cp);
    const call_outcome got = big5p_reliability::convert(utf8_cd, input, ROOM);
    call_outcome want{};
    if (cp >= 0xFFFE) {
      const expected_call model =
          expect_call(expect(direction::utf8_to_big5p, input, flags, false), input.size(), ROOM);
      want = {model.failed, model.error, model.written, model.consumed, model.count};
    } else {
      const std::string unit = two_bytes(cp);
      want = big5p_reliability::convert(ucs2_cd, unit, ROOM);
      if (want.written == escapes("NI--", unit)) want.written = escapes("NI--", input);
      if (want.consumed == unit.size()) want.consumed = input.size();
    }
    if ((got.failed != want.failed || got.error != want.error || got.result != want.result ||
         got.consumed != want.consumed || got.written != want.written) &&
        ++mismatches <= 10)
      ADD_FAILURE() << "U+" << std::hex << cp << ": " << describe(got) << ", want "
                    << describe(want);
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(NonIdenticalPolicies, EveryBmpCodePoint,
                         testing::Values(0u, NON_ID_DISCARD, NON_ID_REPLACE_HEX, TRANSLITERATE,
                                         TRANSLITERATE | NON_ID_DISCARD,
                                         TRANSLITERATE | NON_ID_REPLACE_HEX),
                         [](const testing::TestParamInfo<uint32_t> &param) {
                           char name[16];
                           std::snprintf(name, sizeof(name), "word_%04X",
                                         static_cast<unsigned>(param.param));
                           return std::string(name);
                         });

// Bytes for the places after the first: ASCII, the bounds of every range a
// second byte of Table 3-7 may take (80, 8F, 90, 9F, A0, BF) and the bytes
// just outside them, a lead byte and FF.
constexpr unsigned char CONTINUATIONS[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                           0xA0, 0xBF, 0xC0, 0xE4, 0xFF};

std::vector<std::string> sequences() {
  std::vector<std::string> out;
  for (unsigned b0 = 0; b0 < 256; ++b0) {
    const std::string first(1, static_cast<char>(b0));
    for (unsigned char b1 : CONTINUATIONS) {
      const std::string two = first + static_cast<char>(b1);
      out.push_back(two);
      for (unsigned char b2 : CONTINUATIONS) {
        const std::string three = two + static_cast<char>(b2);
        out.push_back(three);
        for (unsigned char b3 : CONTINUATIONS) out.push_back(three + static_cast<char>(b3));
      }
    }
  }
  return out;
}

class Utf8Sequences : public testing::TestWithParam<uint32_t> {};

// A handle per flag word, returned to its state after opening between inputs
// by a flushing reset (the restoration bits hold a lone I or N).
TEST_P(Utf8Sequences, EveryFirstByteWithEveryContinuationPatternMatchesTheModel) {
  const uint32_t flags = GetParam();
  const handle cd(flags, direction::utf8_to_big5p);
  size_t mismatches = 0;
  for (const std::string &input : sequences()) {
    const expected_conversion model = expect(direction::utf8_to_big5p, input, flags, false);
    const expected_call want = expect_call(model, input.size(), ROOM);
    const call_outcome got = big5p_reliability::convert(cd, input, ROOM);
    const call_outcome flushed = big5p_reliability::flush(cd, 16);
    const std::string held = want.holds ? model.held : "";
    if ((got.failed != want.failed || (want.failed && got.error != want.error) ||
         (!got.failed && got.result != want.count) || got.consumed != want.consumed ||
         got.written != want.written || flushed.written != held) &&
        ++mismatches <= 10)
      ADD_FAILURE() << "input [" << hex(input) << "]: " << describe(got) << ", flush ["
                    << hex(flushed.written) << "]; want "
                    << (want.failed ? "-1 errno " + std::to_string(want.error)
                                    : std::to_string(want.count))
                    << ", consumed " << want.consumed << ", wrote [" << hex(want.written)
                    << "], flush [" << hex(held) << "]";
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Policies, Utf8Sequences,
                         testing::Values(0u, REPLACE_HEX, REPLACE_HEX | NON_ID_REPLACE_HEX,
                                         REPLACE_HEX | TRANSLITERATE | RESTORE_IL | RESTORE_NI),
                         [](const testing::TestParamInfo<uint32_t> &param) {
                           char name[16];
                           std::snprintf(name, sizeof(name), "word_%04X",
                                         static_cast<unsigned>(param.param));
                           return std::string(name);
                         });

}  // namespace
