// big5p-iconv's command line: usage errors and their exit status, refused
// combinations, --help, --version and -l.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace {

using namespace big5p_test;

TEST(ToolUsage, ErrorsExitWithStatusTwo) {
  // message is only a fragment that standard error must contain, so the wording around it may
  // change freely.
  struct row {
    std::vector<std::string> args;
    const char *message;
  };
  // The same unknown code fails at different stages: with the default target no module is found,
  // while with -t BIG5+ the module from UCS-2BE opens and it is the system iconv that refuses the
  // name.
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
      {{"-f", "NO-SUCH-CODE", "-t", "BIG5+"}, "the system iconv cannot convert NO-SUCH-CODE"},
      {{"--restore-il-hex", "-t", "ISO-8859-1"}, "need the target UCS-2BE"},
      {{"--restore-ni-hex", "-t", "UTF-16"}, "need the target UCS-2BE"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    // The "A" on standard input would show up as output if a bad command line were accepted and
    // converted.
    const tool_run got = run_tool(r.args, with_stdin("A"));
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err.find(r.message), std::string::npos) << got.err;
    // rfind from position 0 can match only at the start, so this tests the prefix of the first
    // message.
    EXPECT_EQ(got.err.rfind("big5p-iconv: ", 0), 0u) << got.err;
  }
}

TEST(ToolUsage, HelpVersionAndList) {
  const tool_run help = run_tool({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char *text : {"Usage: big5p-iconv", "Exit status:", "  0 ", "  1 ", "  2 ",
                           "BIG5P_MODULE_DIR", "--replace-hex", "--restore-il-hex", "--translit"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;

  const tool_run version = run_tool({"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the prefix is compared, so a new version number needs no change here.
  EXPECT_EQ(version.out.rfind("big5p-iconv ", 0), 0u) << version.out;

  const tool_run list = run_tool({"-l"});
  EXPECT_EQ(list.status, 0);
  // The closing newline keeps a longer target name from matching; order and additional modules do
  // not matter.
  for (const char *line :
       {"BIG5+ -> UCS-2BE\n", "BIG5+ -> UTF-8\n", "UCS-2BE -> BIG5+\n", "UTF-8 -> BIG5+\n"})
    EXPECT_NE(list.out.find(line), std::string::npos) << list.out;
}

TEST(ToolUsage, RefusesToOverwriteAnInput) {
  const std::string data = "AB";
  const std::string file = temp_file("both.big5p", data);
  // The output is opened first but truncated only after its device and inode have been compared
  // with those of each input, which is why the data survives the refusal.
  const tool_run r = run_tool({"-o", file, file});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is also the output file"), std::string::npos) << r.err;
  EXPECT_EQ(read_path(file), data);
  // Standard input given implicitly is an input too.
  tool_io from_file;
  // With no input named, the tool checks descriptor 0, which here is the output file itself.
  from_file.stdin_path = file;
  const tool_run implicit = run_tool({"-o", file}, from_file);
  EXPECT_EQ(implicit.status, 2);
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
