// big5p-iconv converting: the bundled sample to UCS-2BE and UTF-8, input
// split at every buffer size, several inputs, the output option and the
// truncated final character.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/conversion.h"
#include "tests/tools/tool_runner.h"

namespace {

using namespace big5p_test;

const std::string &sample() {
  static const std::string s = source_file("samples/sample.big5p");
  return s;
}

TEST(ToolSample, ConvertsToTheExpectedUcs2be) {
  const tool_run r = run_tool({source_file_path("samples/sample.big5p")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == source_file("samples/sample.ucs2be")) << "output differs from the expected";
}

TEST(ToolSample, ConvertsToUtf8ThroughTheSystemIconv) {
  // samples/sample.utf8 is Python's UTF-8 of the expected UCS-2BE.
  const tool_run r = run_tool({"-t", "UTF-8"}, with_stdin(sample()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == source_file("samples/sample.utf8")) << r.out;
}

TEST(ToolStreaming, OutputDoesNotDependOnTheBufferSize) {
  // Small blocks split double-byte characters at every possible place and
  // fill the output buffer in the middle of a block.
  const std::string expected = source_file("samples/sample.ucs2be");
  const std::string expected_utf8 = source_file("samples/sample.utf8");
  for (int size = 1; size <= 40; ++size) {
    SCOPED_TRACE(size);
    const std::string option = "--buffer-size=" + std::to_string(size);
    const tool_run raw = run_tool({option}, with_stdin(sample()));
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_TRUE(raw.out == expected);
    const tool_run utf8 = run_tool({option, "-t", "UTF-8"}, with_stdin(sample()));
    EXPECT_EQ(utf8.status, 0) << utf8.err;
    EXPECT_TRUE(utf8.out == expected_utf8);
  }
}

TEST(ToolStreaming, CharacterSplitAtTheBufferBoundary) {
  // With blocks of two bytes the pair A4 40 is split between the first and
  // the second block.
  const tool_run r = run_tool({"--buffer-size=2"}, with_stdin(from_hex("41 A4 40 42")));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(to_hex(r.out), "00 41 4E 00 00 42");
}

TEST(ToolInputs, FilesAndStandardInputInOrder) {
  const std::string a = temp_file("a.big5p", from_hex("41 A4 40"));
  const std::string b = temp_file("b.big5p", from_hex("81 40"));
  const tool_run r = run_tool({a, "-", b}, with_stdin(from_hex("42")));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(to_hex(r.out), "00 41 4E 00 00 42 84 88");
}

TEST(ToolInputs, OutputOptionWritesTheFile) {
  const std::string out = temp_file("out.ucs2be", "old contents that must go");
  const tool_run r = run_tool({"-o", out}, with_stdin(from_hex("41 A4 40")));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(to_hex(read_path(out)), "00 41 4E 00");
}

TEST(ToolInputs, TruncatedFinalCharacter) {
  // Whatever the policy, a lead byte at the very end is reported with its
  // position, and what came before it is written.
  for (const char *policy : {"", "-c", "--replace"}) {
    SCOPED_TRACE(policy);
    std::vector<std::string> args = {"--buffer-size=1"};
    if (*policy) args.push_back(policy);
    const tool_run r = run_tool(args, with_stdin(from_hex("41 A4 40 A4")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(to_hex(r.out), "00 41 4E 00");
    EXPECT_NE(r.err.find("incomplete character at end of input"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("position 3: A4"), std::string::npos) << r.err;
  }
}

}  // namespace
