// Illegal input under each policy of big5p-iconv: the output, the exit
// status (illegal input is reported even when the conversion goes on), and
// the position in the messages; hex-string restoration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/conversion.h"
#include "tests/tools/tool_runner.h"

namespace {

using namespace big5p_test;

struct policy_case {
  std::vector<std::string> args;
  const char *input;
  std::string output;  // hex
  int status;
  const char *message;  // part of standard error, or "" for none
};

TEST(ToolPolicies, IllegalInputUnderEachPolicy) {
  const std::string il80 = to_hex(ucs2be("IL--80"));
  const policy_case cases[] = {
      {{}, "41 80 42", "00 41", 1, "cannot convert: illegal input sequence at position 1: 80"},
      {{"-c"}, "41 80 42", "00 41 00 42", 1, "1 illegal input sequence discarded"},
      {{"--replace"}, "41 80 42", "00 41 00 3F 00 42", 1, "replaced with \"?\""},
      {{"--replace-hex"}, "41 80 42", "00 41 " + il80 + " 00 42", 1, "replaced with IL--"},
      // A lead byte with a byte that cannot follow it is one sequence of two.
      {{}, "41 A4 0A 42", "00 41", 1, "at position 1: A4 0A"},
      {{"-c"},
       "41 A4 0A 42 FF",
       "00 41 00 42",
       1,
       "2 illegal input sequences discarded, the first at position 1: A4 0A"},
      {{"--replace-hex"}, "A4 0A", to_hex(ucs2be("IL--A4IL--0A")), 1, "replaced"},
      // Clean input: no message, status 0, whatever the policy.
      {{"-c"}, "41 A4 40", "00 41 4E 00", 0, ""},
      {{"--replace-hex"}, "41 42", "00 41 00 42", 0, ""},
  };
  for (const policy_case &c : cases) {
    for (const char *size : {"--buffer-size=65536", "--buffer-size=1"}) {
      std::vector<std::string> args = c.args;
      args.push_back(size);
      SCOPED_TRACE(testing::PrintToString(args) + " " + c.input);
      const tool_run r = run_tool(args, with_stdin(from_hex(c.input)));
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_EQ(to_hex(r.out), c.output);
      if (*c.message) {
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("standard input"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.err, "");
      }
    }
  }
}

TEST(ToolPolicies, PositionIsTheOffsetInThatFile) {
  // The illegal byte is the 5th of the second file; the position counts from
  // the start of that file, across read blocks, and names it.
  const std::string first = temp_file("first.big5p", from_hex("41 42 43"));
  const std::string second = temp_file("second.big5p", from_hex("A4 40 41 42 80 43"));
  const tool_run r = run_tool({"--buffer-size=3", first, second});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(to_hex(r.out), "00 41 00 42 00 43 4E 00 00 41 00 42");
  EXPECT_NE(r.err.find(second + ": cannot convert: illegal input sequence at position 4: 80"),
            std::string::npos)
      << r.err;
}

TEST(ToolPolicies, StopsAtTheFirstIllegalInput) {
  // Without a policy nothing after the fault is converted, not even later
  // files.
  const std::string bad = temp_file("bad.big5p", from_hex("41 80 42"));
  const std::string good = temp_file("good.big5p", from_hex("43"));
  const tool_run r = run_tool({bad, good});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(to_hex(r.out), "00 41");
}

TEST(ToolPolicies, PoliciesApplyThroughTheSystemIconvToo) {
  const tool_run r = run_tool({"--replace", "-t", "UTF-8"}, with_stdin(from_hex("41 80 A4 40")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "A?\xE4\xB8\x80");
}

TEST(ToolPolicies, UnrepresentableCharacterInTheTarget) {
  // U+4E00 has no ISO-8859-1 form: an error, or dropped with -c; either way
  // the status says so.
  const std::string input = from_hex("41 A4 40 42");
  const tool_run stop = run_tool({"-t", "ISO-8859-1"}, with_stdin(input));
  EXPECT_EQ(stop.status, 1);
  EXPECT_EQ(stop.out, "A");
  EXPECT_NE(stop.err.find("cannot convert U+4E00 to ISO-8859-1"), std::string::npos) << stop.err;
  const tool_run drop = run_tool({"-c", "-t", "ISO-8859-1"}, with_stdin(input));
  EXPECT_EQ(drop.status, 1);
  EXPECT_EQ(drop.out, "AB");
  EXPECT_NE(drop.err.find("U+4E00"), std::string::npos) << drop.err;
}

// Characters the target cannot represent, through the system iconv: a
// target with //IGNORE drops them as -c does, and either way the message
// names the first one and counts every one, also when they span many
// blocks. //TRANSLIT writes its substitutes and is no error.
TEST(ToolPolicies, UnrepresentableCharactersAreCountedExactly) {
  // a, U+4E00, U+00B1, b, U+4E00
  const std::string input = from_hex("61 A4 40 A1 D3 62 A4 40");
  std::string many;
  for (int i = 0; i < 5000; ++i) many += from_hex("A4 40");
  many += "z";
  struct row {
    std::vector<std::string> args;
    std::string input;
    std::string output;
    int status;
    const char *message;  // "" for none
  };
  const row rows[] = {
      {{"-t", "ASCII//IGNORE"},
       input,
       "ab",
       1,
       "3 characters the target encoding cannot represent dropped, the first U+4E00"},
      {{"-c", "-t", "ASCII"},
       input,
       "ab",
       1,
       "3 characters the target encoding cannot represent dropped, the first U+4E00"},
      {{"-t", "iso-8859-1//ignore"},
       input,
       "a\xB1"
       "b",
       1,
       "2 characters the target encoding cannot represent dropped, the first U+4E00"},
      {{"-t", "ASCII//IGNORE", "--buffer-size=100"}, many, "z", 1, "5000 characters"},
      {{"-t", "ASCII//TRANSLIT"}, input, "a??b?", 0, ""},
      {{"-t", "ASCII//translit//ignore"}, input, "a??b?", 0, ""},
      {{"-c", "-t", "ASCII//TRANSLIT"}, input, "a??b?", 0, ""},
      {{"-t", "ASCII"}, input, "a", 1, "cannot convert U+4E00 to ASCII"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    tool_io io = with_stdin(r.input);
    io.env = {{"LC_ALL", "C"}};
    const tool_run got = run_tool(r.args, io);
    EXPECT_EQ(got.status, r.status) << got.err;
    EXPECT_EQ(got.out, r.output);
    if (*r.message)
      EXPECT_NE(got.err.find(r.message), std::string::npos) << got.err;
    else
      EXPECT_EQ(got.err, "");
  }
}

// //TRANSLIT substitutes as the user's locale says, as iconv(1) does: U+00B1
// is "?" in the C locale and "+-" in C.UTF-8.
TEST(ToolPolicies, TransliterationFollowsTheLocale) {
  const std::string input = from_hex("A1 D3");
  for (const char *locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    tool_io io = with_stdin(input);
    io.env = {{"LC_ALL", locale}};
    const tool_run got = run_tool({"-t", "ASCII//TRANSLIT"}, io);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, std::string(locale) == "C" ? "?" : "+-");
  }
}

// An illegal byte that arrives when the output block is nearly full: its
// replacement is still written whole.
TEST(ToolPolicies, ReplacementWhenTheOutputBlockIsNearlyFull) {
  for (int before = 120; before <= 128; ++before) {
    SCOPED_TRACE(before);
    const std::string ascii(static_cast<std::size_t>(before), 'A');
    const tool_run r =
        run_tool({"--replace-hex", "--buffer-size=128"}, with_stdin(ascii + from_hex("80") + "B"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(to_hex(r.out), to_hex(ucs2be(ascii + "IL--80B")));
  }
}

TEST(ToolRestoration, HexStringsBecomeRawBytes) {
  struct row {
    std::vector<std::string> args;
    const char *text;
    std::string output;  // hex
  };
  const row rows[] = {
      {{"--restore-il-hex"}, "AIL--41B", "00 41 41 00 42"},
      {{"--restore-il-hex"}, "NI--42", to_hex(ucs2be("NI--42"))},
      {{"--restore-ni-hex"}, "NI--42", "42"},
      {{"--restore-il-hex", "--restore-ni-hex"}, "IL--41NI--42", "41 42"},
      // A string that begins inside a failed candidate, whatever the blocks.
      {{"--restore-il-hex"}, "ILIL--41", to_hex(ucs2be("IL")) + " 41"},
      // A string held at the end of the input is written out as text.
      {{"--restore-il-hex"}, "xIL-", to_hex(ucs2be("xIL-"))},
  };
  for (const row &r : rows) {
    for (const char *size : {"--buffer-size=65536", "--buffer-size=1"}) {
      std::vector<std::string> args = r.args;
      args.push_back(size);
      SCOPED_TRACE(testing::PrintToString(args) + " " + r.text);
      const tool_run got = run_tool(args, with_stdin(r.text));
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(to_hex(got.out), r.output);
    }
  }
  // Restoration and a policy together: the policy still meets illegal input.
  const tool_run both =
      run_tool({"--restore-il-hex", "-c"}, with_stdin("IL--41" + from_hex("80") + "B"));
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(to_hex(both.out), "41 00 42");
  // And an escape that follows the illegal byte is still restored.
  const tool_run after =
      run_tool({"--restore-il-hex", "-c"}, with_stdin(from_hex("80") + "IL--41"));
  EXPECT_EQ(after.status, 1);
  EXPECT_EQ(to_hex(after.out), "41");
}

}  // namespace
