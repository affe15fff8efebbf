// big5p-iconv on the UTF-8 modules, both directions without the system
// iconv: ill-formed UTF-8 and characters BIG5+ cannot write under each
// policy, with positions that are byte offsets in the file and escapes of
// the file's own bytes, whatever the block size; an incomplete character
// carried across blocks and escaped at the end of the file; restoration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/conversion.h"
#include "tests/tools/tool_runner.h"

namespace {

using namespace big5p_test;

struct utf8_case {
  std::vector<std::string> args;  // after -f UTF-8 -t BIG5+
  const char *input;              // hex
  std::string output;             // hex
  const char *message;            // part of standard error, "" for none
};

// Each case gives the same output and message with blocks of 1 to 7 bytes
// and with one block.
void expect_utf8_to_big5p(const utf8_case &c) {
  for (int size = 1; size <= 8; ++size) {
    std::vector<std::string> args = {"-f", "UTF-8", "-t", "BIG5+"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--buffer-size=" + std::to_string(size == 8 ? 65536 : size));
    SCOPED_TRACE(testing::PrintToString(args) + " " + c.input);
    const tool_run r = run_tool(args, with_stdin(from_hex(c.input)));
    EXPECT_EQ(r.status, *c.message ? 1 : 0) << r.err;
    EXPECT_EQ(to_hex(r.out), c.output);
    if (*c.message)
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err, "");
  }
}

std::string hex_of_text(const std::string &text) { return to_hex(text); }

TEST(ToolUtf8, IllegalUtf8UnderEachPolicy) {
  // Each ill-formed sequence is its maximal subpart: C0 80 two of one byte,
  // E4 B8 41 one of two then "A", ED A0 80 three of one, F4 90 80 80 four.
  const utf8_case cases[] = {
      {{}, "41 C0 80 42", "41", "illegal input sequence at position 1: C0\n"},
      {{}, "41 E4 B8 41", "41", "illegal input sequence at position 1: E4 B8\n"},
      {{}, "41 42 ED A0 80", "41 42", "illegal input sequence at position 2: ED\n"},
      {{}, "F4 90 80 80", "", "illegal input sequence at position 0: F4\n"},
      {{},
       "41 F0 9F 98",
       "41",
       "incomplete character at end of input "
       "(position 1: F0 9F 98)"},
      {{"-c"},
       "41 C0 80 42",
       "41 42",
       "2 illegal input sequences discarded, the first at "
       "position 1: C0\n"},
      {{"-c"}, "E4 B8 41 E4 B8 80", "41 A4 40", "1 illegal input sequence discarded"},
      {{"-c"}, "41 ED A0 80 42", "41 42", "3 illegal input sequences discarded"},
      {{"-c"}, "F4 90 80 80 42", "42", "4 illegal input sequences discarded"},
      // A cut-short sequence before an illegal byte: two sequences.
      {{"-c"},
       "E4 B8 C0 42",
       "42",
       "2 illegal input sequences discarded, the first at "
       "position 0: E4 B8\n"},
      {{"-c"}, "41 E4 B8", "41", "incomplete character at end of input"},
      {{"--replace"},
       "41 C0 80 E4 B8 41",
       "41 3F 3F 3F 41",
       "3 illegal input sequences replaced "
       "with \"?\""},
      {{"--replace"}, "ED A0 80", "3F 3F 3F", "3 illegal input sequences replaced"},
      {{"--replace-hex"},
       "41 C0 80 E4 B8 41",
       hex_of_text("AIL--C0IL--80IL--E4IL--B8A"),
       "3 illegal input sequences replaced with IL-- strings, the first at position 1: C0\n"},
      {{"--replace-hex"}, "F4 90 80 80", hex_of_text("IL--F4IL--90IL--80IL--80"), "replaced"},
      // The incomplete last character is escaped too, byte for byte.
      {{"--replace-hex"},
       "41 F0 9F 98",
       hex_of_text("AIL--F0IL--9FIL--98"),
       "1 illegal input sequence replaced with IL-- strings, the first at position 1: F0 9F 98"},
      {{"--replace-hex"}, "41 E4 B8 80", "41 A4 40", ""},
  };
  for (const utf8_case &c : cases) expect_utf8_to_big5p(c);
}

// U+00E9 (C3 A9) and U+1F600 (F0 9F 98 80) have no BIG5+ code nor
// substitute, and neither has U+FFFD (EF BF BD); U+2F00 (E2 BC 80) has the
// substitute U+4E00 (A4 40), U+1D400 (F0 9D 90 80) the substitute "A".
TEST(ToolUtf8, CharactersBig5pCannotWrite) {
  const char *text = "7A C3 A9 F0 9F 98 80 EF BF BD E2 BC 80 F0 9D 90 80 7A";
  const utf8_case cases[] = {
      {{}, text, "7A", "cannot convert U+00E9 to BIG5+ at position 1\n"},
      {{}, "7A F0 9F 98 80", "7A", "cannot convert U+1F600 to BIG5+ at position 1\n"},
      // As iconv's //TRANSLIT: "?" where there is no substitute, status 0.
      {{"--translit"}, "E2 BC 80 F0 9D 90 80 EF BF BD", "A4 40 41 3F", ""},
      {{"--translit"}, "E2 BC 80 F0 9D 90 80", "A4 40 41", ""},
      {{"-c"},
       text,
       "7A 7A",
       "5 characters BIG5+ cannot represent discarded, the first U+00E9 "
       "at position 1\n"},
      {{"-c", "--translit"}, text, "7A 3F 3F 3F A4 40 41 7A", ""},
      {{"--replace"},
       text,
       "7A 3F 3F 3F 3F 3F 7A",
       "5 characters BIG5+ cannot represent "
       "replaced with \"?\""},
      // The escapes hold the bytes of the file.
      {{"--replace-hex"},
       "7A C3 A9 F0 9F 98 80 EF BF BD 7A",
       hex_of_text("zNI--C3NI--A9NI--F0NI--9FNI--98NI--80NI--EFNI--BFNI--BDz"),
       "3 characters BIG5+ cannot represent replaced with NI-- strings, the first U+00E9 at "
       "position 1\n"},
      {{"--replace-hex", "--translit"},
       "F0 9F 98 80 F0 9D 90 80",
       hex_of_text("NI--F0NI--9FNI--98NI--80A"),
       "1 character BIG5+ cannot represent replaced with NI-- strings, the first U+1F600 at "
       "position 0\n"},
      // Illegal input and an unwritable character in one text, each counted.
      {{"-c"}, "C0 41 C3 A9 42", "41 42", "1 illegal input sequence discarded"},
      {{"-c"},
       "C0 41 C3 A9 42",
       "41 42",
       "1 character BIG5+ cannot represent discarded, the "
       "first U+00E9 at position 2\n"},
  };
  for (const utf8_case &c : cases) expect_utf8_to_big5p(c);
}

// Positions count bytes of the file across many blocks; without a policy
// everything before the fault is written and nothing after it.
TEST(ToolUtf8, PositionsAcrossBlocksAndOutputUpToTheFault) {
  std::string text;
  std::string big5p;
  for (int i = 0; i < 30000; ++i) {
    text += from_hex("E4 B8 80");  // U+4E00
    big5p += from_hex("A4 40");
  }
  const std::string tail = from_hex("C3 A9") + "z" + from_hex("C0") + "y";
  for (const char *size : {"--buffer-size=4096", "--buffer-size=65536", "--buffer-size=5"}) {
    SCOPED_TRACE(size);
    const tool_run stop = run_tool({"-f", "UTF-8", "-t", "BIG5+", size}, with_stdin(text + tail));
    EXPECT_EQ(stop.status, 1);
    EXPECT_TRUE(stop.out == big5p) << stop.out.size();
    EXPECT_NE(stop.err.find("cannot convert U+00E9 to BIG5+ at position 90000\n"),
              std::string::npos)
        << stop.err;
    const tool_run go =
        run_tool({"-f", "UTF-8", "-t", "BIG5+", "-c", size}, with_stdin(text + tail));
    EXPECT_EQ(go.status, 1);
    EXPECT_TRUE(go.out == big5p + "zy") << go.out.size();
    EXPECT_NE(go.err.find("1 illegal input sequence discarded, the first at position 90003: C0"),
              std::string::npos)
        << go.err;
    EXPECT_NE(go.err.find("the first U+00E9 at position 90000\n"), std::string::npos) << go.err;
    // With restoration the text is looked at before the module converts it.
    const tool_run restoring = run_tool({"-f", "UTF-8", "-t", "BIG5+", "--restore-ni-hex", size},
                                        with_stdin("NI--41" + text + tail));
    EXPECT_EQ(restoring.status, 1);
    EXPECT_TRUE(restoring.out == "A" + big5p) << restoring.out.size();
    EXPECT_NE(restoring.err.find("cannot convert U+00E9 to BIG5+ at position 90006\n"),
              std::string::npos)
        << restoring.err;
  }
}

TEST(ToolUtf8, Big5pToUtf8) {
  const std::string sample = source_file("samples/sample.big5p");
  const std::string expected = source_file("samples/sample.utf8");
  for (int size = 1; size <= 8; ++size) {
    const tool_run r =
        run_tool({"-f", "BIG5+", "-t", "UTF-8", "--buffer-size=" + std::to_string(size)},
                 with_stdin(sample));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << size;
  }
  struct row {
    std::vector<std::string> args;
    const char *input;
    std::string output;
    const char *message;
  };
  const row rows[] = {
      {{}, "41 80 A4 40", "41", "illegal input sequence at position 1: 80\n"},
      {{"--replace-hex"},
       "41 A4 0A A4 40",
       hex_of_text("AIL--A4IL--0A") + " E4 B8 80",
       "1 illegal input sequence replaced with IL-- strings, the first at position 1: A4 0A"},
      // The escapes of an incomplete last character, written as UTF-8.
      {{"--replace-hex"}, "A4 40 A4", "E4 B8 80 " + hex_of_text("IL--A4"), "position 2: A4"},
      {{"-c"}, "A4 40 A4", "E4 B8 80", "incomplete character"},
  };
  for (const row &r : rows) {
    for (const char *size : {"--buffer-size=1", "--buffer-size=65536"}) {
      std::vector<std::string> args = {"-f", "BIG5+", "-t", "UTF-8", size};
      args.insert(args.end(), r.args.begin(), r.args.end());
      SCOPED_TRACE(testing::PrintToString(args) + " " + r.input);
      const tool_run got = run_tool(args, with_stdin(from_hex(r.input)));
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(to_hex(got.out), r.output);
      EXPECT_NE(got.err.find(r.message), std::string::npos) << got.err;
    }
  }
}

// Any UTF-8 file, ill-formed or cut short at the end, comes back byte for
// byte through BIG5+ with --replace-hex and both restorations; BIG5+ with
// illegal bytes and a lone lead byte at the end comes back through UTF-8.
TEST(ToolUtf8, RoundTripsThroughTheEscapes) {
  const std::string utf8 =
      from_hex("41 C3 A9 E4 B8 80 C0 F0 9F 98 80 ED A0 80 E4 B8 41 EF BF BD F0 9F");
  for (const char *size : {"--buffer-size=1", "--buffer-size=3", "--buffer-size=65536"}) {
    SCOPED_TRACE(size);
    const tool_run there =
        run_tool({"-f", "UTF-8", "-t", "BIG5+", "--replace-hex", size}, with_stdin(utf8));
    EXPECT_EQ(there.status, 1);
    const tool_run back =
        run_tool({"-f", "BIG5+", "-t", "UTF-8", "--restore-il-hex", "--restore-ni-hex", size},
                 with_stdin(there.out));
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(to_hex(back.out), to_hex(utf8));

    const std::string big5p = from_hex("41 80 A4 40 FF A4 0A A4");
    const tool_run out =
        run_tool({"-f", "BIG5+", "-t", "UTF-8", "--replace-hex", size}, with_stdin(big5p));
    const tool_run in =
        run_tool({"-f", "UTF-8", "-t", "BIG5+", "--restore-il-hex", size}, with_stdin(out.out));
    EXPECT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(to_hex(in.out), to_hex(big5p));
  }
}

}  // namespace

namespace {

// With restoration the module is handed the text before a character BIG5+
// cannot write (U+FFFD here), so an ill-formed sequence just before it
// (E4 B8, a proper prefix of a character) ends that text: it is illegal
// input at its own position, as without restoration, not an incomplete
// character carried over with the rest of the file.
TEST(ToolUtf8, IllegalInputBeforeACharacterBig5pCannotWriteUnderRestoration) {
  const char *text = "58 59 5A E4 B8 EF BF BD 41 42 43";
  const char *stop = "cannot convert: illegal input sequence at position 3: E4 B8\n";
  const utf8_case cases[] = {
      {{"--restore-il-hex"}, text, "58 59 5A", stop},
      {{"--restore-ni-hex"}, text, "58 59 5A", stop},
      {{"--restore-il-hex", "--restore-ni-hex"}, text, "58 59 5A", stop},
      {{"--restore-il-hex", "--translit"}, text, "58 59 5A", stop},
      {{"--restore-il-hex", "-c"},
       text,
       "58 59 5A 41 42 43",
       "1 illegal input sequence discarded, the first at position 3: E4 B8\n"},
  };
  for (const utf8_case &c : cases) expect_utf8_to_big5p(c);
}

}  // namespace
