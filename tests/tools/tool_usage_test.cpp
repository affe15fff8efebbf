// big5p-iconv's command line: usage errors and their exit status, refused
// combinations, --help, --version and -l.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/conversion.h"
#include "tests/tools/tool_runner.h"

namespace {

using namespace big5p_test;

TEST(ToolUsage, ErrorsExitWithStatusTwo) {
  struct row {
    std::vector<std::string> args;
    const char *message;
  };
  const row rows[] = {
      {{"--no-such-option"}, "unknown option '--no-such-option'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-t"}, "needs an argument"},
      {{"-c", "--replace"}, "cannot be combined"},
      {{"--replace-hex", "-c"}, "cannot be combined"},
      {{"--buffer-size=0"}, "invalid buffer size"},
      {{"--buffer-size=12x"}, "invalid buffer size"},
      {{"-f", "../BIG5+"}, "invalid input encoding name"},
      {{"-f", "NO-SUCH-CODE"}, "is not supported"},
      {{"-t", "NO-SUCH-CODE"}, "is not supported"},
      {{"-f", "NO-SUCH-CODE", "-t", "BIG5+"}, "the system iconv knows the encoding NO-SUCH-CODE"},
      {{"--restore-il-hex", "-t", "ISO-8859-1"}, "need the target UCS-2BE"},
      {{"--restore-ni-hex", "-t", "UTF-7"}, "need the target UCS-2BE"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    const tool_run got = run_tool(r.args, with_stdin("A"));
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err.find(r.message), std::string::npos) << got.err;
    EXPECT_EQ(got.err.rfind("big5p-iconv: ", 0), 0u) << got.err;
  }
}

// The lines of text that start with prefix, without it.
std::vector<std::string> lines_after(const std::string &text, const std::string &prefix) {
  std::vector<std::string> found;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    at = end + 1;
  }
  return found;
}

TEST(ToolUsage, HelpVersionAndList) {
  const tool_run help = run_tool({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char *text :
       {"Usage: big5p-iconv", "Exit status:", "  0 ", "  1 ", "  2 ", "BIG5P_MODULE_DIR",
        "--replace-hex", "--restore-il-hex", "--translit", "the locale's\n"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;

  // -l: the module directory's pairs, and the system iconv on the other side.
  const tool_run list = run_tool({"-l"});
  EXPECT_EQ(list.status, 0);
  const std::vector<std::string> pairs = lines_after(list.out, "  ");
  for (const char *pair :
       {"BIG5+ -> UCS-2BE", "BIG5+ -> UTF-8", "UCS-2BE -> BIG5+", "UTF-8 -> BIG5+"})
    EXPECT_NE(std::find(pairs.begin(), pairs.end(), pair), pairs.end()) << list.out;
  EXPECT_NE(list.out.find("Any encoding the system iconv knows (iconv -l) works on the other side "
                          "of BIG5+"),
            std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("BIG5+ is also BIG5PLUS"), std::string::npos) << list.out;

  // --help names the pairs the converter was built with: those of the
  // build's modules.
  for (const std::string &pair : pairs) EXPECT_NE(help.out.find(pair), std::string::npos) << pair;

  // --version: the number, the module directory, the CPU level in use (as
  // BIG5P_CPU_LEVEL chooses it) and the pairs found there.
  tool_io scalar;
  scalar.env = {{"BIG5P_CPU_LEVEL", "scalar"}};
  const tool_run version = run_tool({"--version"}, scalar);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("big5p-iconv ", 0), 0u) << version.out;
  const char *dir = std::getenv("BIG5P_MODULE_DIR");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(lines_after(version.out, "module directory: "), std::vector<std::string>{dir});
  EXPECT_EQ(lines_after(version.out, "CPU level in use: "), std::vector<std::string>{"scalar"});
  EXPECT_EQ(lines_after(version.out, "pairs found: "),
            std::vector<std::string>{std::to_string(pairs.size())});
  EXPECT_EQ(lines_after(version.out, "  "), pairs);
}

// Names as iconv takes them, on both sides and through the system iconv.
TEST(ToolUsage, NamesAsIconvTakesThem) {
  const struct {
    std::vector<std::string> args;
    const char *input;   // hex
    const char *output;  // hex
  } rows[] = {
      {{"-f", "utf8", "-t", "big5plus"}, "E4 B8 80", "A4 40"},
      {{"-f", "BIG5PLUS", "-t", "utf-8"}, "A4 40", "E4 B8 80"},
      {{"-f", "UTF-8", "-t", "Big5-Plus"}, "E4 B8 80", "A4 40"},
      {{"-f", "ucs2be", "-t", "big5+"}, "4E 00", "A4 40"},
      {{"-f", "Big5Plus", "-t", "unicodebig"}, "A4 40", "4E 00"},
      {{"-f", "big5-plus", "-t", "UTF-16LE"}, "A4 40", "00 4E"},
      {{"-f", "UTF-16LE", "-t", "big5plus"}, "00 4E", "A4 40"},
      // As iconv -t BIG5PLUS//TRANSLIT: "?" where there is no substitute.
      {{"-f", "UTF-8", "-t", "BIG5+//TRANSLIT"}, "63 61 66 C3 A9", "63 61 66 3F"},
      {{"-f", "utf8", "-t", "big5plus//translit"}, "63 61 66 C3 A9", "63 61 66 3F"},
      // The system iconv is given the module name of an encoding it reads.
      {{"-f", "utf16be", "-t", "big5plus"}, "4E 00", "A4 40"},
      {{"-f", "big5plus", "-t", "utf16be"}, "A4 40", "4E 00"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    const tool_run got = run_tool(r.args, with_stdin(from_hex(r.input)));
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(to_hex(got.out), r.output);
  }
}

// Without -t the output is in the locale's character set, as iconv writes.
TEST(ToolUsage, TargetDefaultsToTheLocalesCharacterSet) {
  tool_io io;
  io.default_target = true;
  io.env = {{"LC_ALL", "C.UTF-8"}};
  const tool_run utf8 = run_tool({source_file_path("samples/sample.big5p")}, io);
  EXPECT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_TRUE(utf8.out == source_file("samples/sample.utf8"));
  // Under C, ASCII: what it cannot write stops the run as iconv's does.
  io.env = {{"LC_ALL", "C"}};
  io.stdin_data = from_hex("41 A4 40");
  const tool_run ascii = run_tool({}, io);
  EXPECT_EQ(ascii.status, 1);
  EXPECT_EQ(ascii.out, "A");
  EXPECT_NE(ascii.err.find("cannot convert U+4E00 to ANSI_X3.4-1968"), std::string::npos)
      << ascii.err;
}

// A conversion that cannot be made says so in one form and suggests the
// command that was likely meant.
TEST(ToolUsage, MissingPairSaysWhyAndWhatWasMeant) {
  const struct {
    std::vector<std::string> args;
    const char *message;  // after "conversion from "
    const char *hint;     // the line after it, "" for none
  } rows[] = {
      // No -t: the target is the locale's UTF-8.
      {{"-f", "UTF-8", "in.txt"},
       "UTF-8 to UTF-8 is not supported: big5p-iconv converts to or from BIG5+ (UTF-8, the "
       "default target, is the locale's character set)",
       "did you mean: big5p-iconv -f UTF-8 -t BIG5+ in.txt"},
      {{"-f", "UTF-16", "-t", "UTF-8"},
       "UTF-16 to UTF-8 is not supported: big5p-iconv converts to or from BIG5+",
       "did you mean: iconv -f UTF-16 -t UTF-8"},
      {{"-f", "utf8", "-t", "UTF8"},
       "utf8 to UTF8 is not supported: big5p-iconv converts to or from BIG5+",
       "did you mean: big5p-iconv -f utf8 -t BIG5+"},
      {{"-t", "Big5-Plus", "in.big5p"},
       "BIG5+ to Big5-Plus is not supported: the input is already BIG5+",
       "did you mean: big5p-iconv -t UTF-8 (to check the text: > /dev/null) in.big5p"},
      {{"-t", "Big5-Plus", "in.big5p"},
       "BIG5+ to Big5-Plus is not supported: the input is already BIG5+",
       "did you mean: big5p-iconv -t UTF-8 (to check the text: > /dev/null) in.big5p"},
      {{"-t", "NO-SUCH-CODE"},
       "BIG5+ to NO-SUCH-CODE is not supported: neither a module nor the system iconv knows the "
       "encoding NO-SUCH-CODE",
       ""},
      {{"-f", "NO-SUCH-CODE", "-t", "big5plus"},
       "NO-SUCH-CODE to big5plus is not supported: neither a module nor the system iconv knows "
       "the encoding NO-SUCH-CODE",
       ""},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    tool_io io = with_stdin("A");
    io.default_target = true;
    // The system iconv without the build's own gconv module, which would
    // write BIG5+ too.
    io.env = {{"LC_ALL", "C.UTF-8"}, {"GCONV_PATH", "/nonexistent"}};
    const tool_run got = run_tool(r.args, io);
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out, "");
    const std::vector<std::string> lines = lines_after(got.err, "big5p-iconv: ");
    ASSERT_FALSE(lines.empty()) << got.err;
    EXPECT_EQ(lines[0].rfind(std::string("conversion from ") + r.message, 0), 0u) << got.err;
    EXPECT_EQ(lines.size(), *r.hint ? 2u : 1u) << got.err;
    if (*r.hint && lines.size() == 2) {
      EXPECT_EQ(lines[1], r.hint);
    }
  }
  // Without the modules: which files are missing, and where.
  const std::string empty_dir = temp_file("no-modules", "") + ".d";
  std::filesystem::create_directory(empty_dir);
  tool_io io = with_stdin("A");
  io.env = {{"BIG5P_MODULE_DIR", empty_dir}};
  const tool_run got = run_tool({"-f", "UTF-8", "-t", "BIG5+"}, io);
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(got.err.rfind("big5p-iconv: conversion from UTF-8 to BIG5+ is not supported: no "
                          "module UTF-8%BIG5+.so or UCS-2BE%BIG5+.so in " +
                              empty_dir,
                          0),
            0u)
      << got.err;
}

TEST(ToolUsage, RefusesToOverwriteAnInput) {
  const std::string data = "AB";
  const std::string file = temp_file("both.big5p", data);
  // Status 1, as for any output file that cannot be written: the command
  // line is sound, the files are not.
  const tool_run r = run_tool({"-o", file, file});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is also the output file"), std::string::npos) << r.err;
  EXPECT_EQ(read_path(file), data);
  // Standard input given implicitly is an input too.
  tool_io from_file;
  from_file.stdin_path = file;
  const tool_run implicit = run_tool({"-o", file}, from_file);
  EXPECT_EQ(implicit.status, 1);
  EXPECT_NE(implicit.err.find("standard input is also the output file"), std::string::npos)
      << implicit.err;
  EXPECT_EQ(read_path(file), data);
}

// Control bytes from encoding names and file names reach the terminal only
// as \xNN; the rest of the name is shown as it is.
TEST(ToolUsage, MessagesEscapeControlBytes) {
  const std::string esc = "\x1B[2J";
  const std::vector<std::string> commands[] = {
      {"-f", esc + "X"},
      {"-t", esc + "X"},
      {"-f", "BIG5+\x9B"},
      {"no-such-" + esc + "-file"},
      {"-o", "/no-such-dir/" + esc},
  };
  for (const auto &args : commands) {
    SCOPED_TRACE(testing::PrintToString(args));
    const tool_run r = run_tool(args, with_stdin("A"));
    // The status varies: a bad encoding name is a usage error (2), a file that cannot be opened is
    // trouble (1).
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("\\x"), std::string::npos) << r.err;
    for (char c : r.err) {
      // Where char is signed, 0x9B would compare as -101 and fail the range test for the wrong
      // reason, as would other bytes from 0x80 up.
      const auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u == '\n' || (u >= 0x20 && u != 0x7F && u != 0x9B)) << r.err;
    }
  }
}

}  // namespace
