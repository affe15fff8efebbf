// big5p-iconv writing BIG5+: from UCS-2BE through the module and from any
// encoding through the system iconv first, characters BIG5+ cannot write
// under each policy, and the lossless round trips through the escapes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/properties/fragments.h"
#include "tests/support/conversion.h"
#include "tests/tools/tool_runner.h"

namespace {

using namespace big5p_test;

TEST(ToolWritesBig5p, TheSampleFromUcs2beAndUtf8) {
  for (const char *from : {"UCS-2BE", "UTF-8"}) {
    SCOPED_TRACE(from);
    const std::string input =
        source_file_path(std::string("samples/sample.") + (from[1] == 'C' ? "ucs2be" : "utf8"));
    const tool_run r = run_tool({"-f", from, "-t", "BIG5+", "--buffer-size=7", input});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == source_file("samples/sample.big5p")) << "output differs";
  }
}

// "A", U+00E9 (no code, no substitute), U+2F00 (no code, substitute U+4E00),
// U+4E00 (A4 40), "z": the same text in UCS-2BE and in UTF-8, where the
// characters stand at other positions and --replace-hex escapes the bytes
// of the file.
TEST(ToolWritesBig5p, CharactersBig5pCannotWrite) {
  struct form {
    const char *from;
    std::string text;
    int e_acute_position;
    std::string escapes;  // of U+00E9 and U+2F00 under --replace-hex
  };
  const form forms[] = {
      {"UCS-2BE", from_hex("00 41 00 E9 2F 00 4E 00 00 7A"), 2, "NI--00NI--E9NI--2FNI--00"},
      {"UTF-8", from_hex("41 C3 A9 E2 BC 80 E4 B8 80 7A"), 1, "NI--C3NI--A9NI--E2NI--BCNI--80"}};
  const std::string big5p_one = from_hex("A4 40");
  struct row {
    std::vector<std::string> args;
    std::string output;
    const char *message;  // with " at position <that of U+00E9>" after it
  };
  const row rows[] = {
      {{}, "A", "cannot convert U+00E9 to BIG5+"},
      {{"-c"},
       "A" + big5p_one + "z",
       "2 characters BIG5+ cannot represent discarded, the first U+00E9"},
      {{"--replace"}, "A??" + big5p_one + "z", "replaced with \"?\", the first U+00E9"},
      {{"--replace-hex"}, "", "replaced with NI-- strings, the first U+00E9"},
      // As iconv's //TRANSLIT: "?" where there is no substitute, and that
      // counts as converted (status 0, no message), with -c too.
      {{"--translit"}, "A?" + big5p_one + big5p_one + "z", ""},
      {{"--translit", "-c"}, "A?" + big5p_one + big5p_one + "z", ""},
      // The suffixes iconv(1) takes: IGNORE as -c, TRANSLIT as --translit.
      {{"-t", "BIG5+//IGNORE"},
       "A" + big5p_one + "z",
       "2 characters BIG5+ cannot represent discarded, the first U+00E9"},
      {{"-t", "BIG5+//translit//ignore"}, "A?" + big5p_one + big5p_one + "z", ""},
      {{"-t", "BIG5+//TRANSLIT"}, "A?" + big5p_one + big5p_one + "z", ""},
  };
  for (const form &f : forms) {
    for (const row &r : rows) {
      std::vector<std::string> args = {"-f", f.from, "-t", "BIG5+", "--buffer-size=3"};
      args.insert(args.end(), r.args.begin(), r.args.end());
      SCOPED_TRACE(testing::PrintToString(args));
      const tool_run got = run_tool(args, with_stdin(f.text));
      const bool hex = !r.args.empty() && r.args[0] == "--replace-hex";
      EXPECT_EQ(to_hex(got.out), to_hex(hex ? "A" + f.escapes + big5p_one + "z" : r.output));
      if (*r.message == '\0') {
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.err, "");
        continue;
      }
      EXPECT_EQ(got.status, 1);
      EXPECT_NE(got.err.find(std::string(r.message) + " at position " +
                             std::to_string(f.e_acute_position)),
                std::string::npos)
          << got.err;
    }
  }
  // Every character substituted: nothing is lost, status 0.
  for (const char *option : {"--translit", "-tBIG5+//TRANSLIT"}) {
    const tool_run substituted =
        run_tool({"-f", "UCS-2BE", "-t", "BIG5+", option}, with_stdin(from_hex("2F 00 00 7A")));
    EXPECT_EQ(substituted.status, 0) << substituted.err;
    EXPECT_EQ(to_hex(substituted.out), "A4 40 7A");
  }
}

// Any file comes back byte for byte: UCS-2BE (surrogates, FFFE, U+FFFD and
// characters BIG5+ cannot write, sometimes a lone last byte) through BIG5+
// with --replace-hex and back with both restorations; and BIG5+ (illegal
// bytes, sometimes a lone lead byte at the end) through UCS-2BE and back.
TEST(ToolWritesBig5p, RoundTripsAreLossless) {
  std::mt19937 rng(1221);
  for (int i = 0; i < 20; ++i) {
    const bool cut = i % 2 == 1;
    const std::string size = "--buffer-size=" + std::to_string(1 + rng() % 9);
    const std::string ucs2 =
        big5p_properties::ucs2be_round_trip_input(rng, 1 + rng() % 40) + (cut ? "\xD8" : "");
    const tool_run there =
        run_tool({"-f", "UCS-2BE", "-t", "BIG5+", "--replace-hex", size}, with_stdin(ucs2));
    const tool_run back =
        run_tool({"--restore-il-hex", "--restore-ni-hex", size}, with_stdin(there.out));
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(to_hex(back.out), to_hex(ucs2)) << there.err;

    const std::string big5p =
        big5p_properties::big5p_round_trip_input(rng, 1 + rng() % 40) + (cut ? "\xA4" : "");
    const tool_run out = run_tool({"--replace-hex", size}, with_stdin(big5p));
    const tool_run in =
        run_tool({"-f", "UCS-2BE", "-t", "BIG5+", "--restore-il-hex", size}, with_stdin(out.out));
    EXPECT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(to_hex(in.out), to_hex(big5p)) << out.err;
  }
}

}  // namespace
