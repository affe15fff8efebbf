// The exit status says whenever a character could not be written as it is,
// on every way through the converter and under every policy: dropped,
// replaced, escaped or stopping the run, the status is 1, and the text after
// it is still converted unless the run stops. --translit is iconv's
// //TRANSLIT: a character it writes as "?" counts as converted (status 0).
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/conversion.h"
#include "tests/tools/tool_runner.h"

namespace {

using namespace big5p_test;

// One way through the converter, with "a", a character the target cannot
// write, and "b".
struct conversion_path {
  const char *name;
  const char *from;
  const char *to;      // base name; the policy may add a suffix
  std::string input;   // hex
  std::string a, b;    // hex of "a" and "b" in the target
  const char *system;  // an encoding the system iconv must know, or ""
};

struct policy_row {
  std::vector<std::string> args;
  const char *suffix;     // added to the target name
  bool stops;             // the run ends at the character
  bool question = false;  // an unwritable character is "?" (--translit)
};

bool system_iconv_knows(const char *encoding) {
  if (*encoding == '\0') return true;
  const iconv_t cd = iconv_open("UCS-4BE", encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

TEST(ToolExitStatus, EveryCharacterNotWrittenAsItIsMarksTheRun) {
  // U+1F600 on each way into BIG5+: the modules' own readers, and the
  // system iconv's. BIG5+ reads nothing beyond U+FFFF, so on the way out
  // through the system iconv the character is U+4E00, which ASCII lacks.
  const conversion_path paths[] = {
      {"UTF-8 module", "UTF-8", "BIG5+", "61 F0 9F 98 80 62", "61", "62", ""},
      // UCS-2 cannot carry it: its UTF-16 surrogates are illegal units.
      {"UCS-2BE module", "UCS-2BE", "BIG5+", "00 61 D8 3D DE 00 00 62", "61", "62", ""},
      {"system iconv UTF-16LE", "UTF-16LE", "BIG5+", "61 00 3D D8 00 DE 62 00", "61", "62",
       "UTF-16LE"},
      {"system iconv UTF-32BE", "UTF-32BE", "BIG5+", "00 00 00 61 00 01 F6 00 00 00 00 62", "61",
       "62", "UTF-32BE"},
      {"system iconv UTF-8", "UTF8", "BIG5+", "61 F0 9F 98 80 62", "61", "62", "UTF8"},
      {"BIG5+ to the system iconv", "BIG5+", "ASCII", "61 A4 40 62", "61", "62", "ASCII"},
  };
  const policy_row policies[] = {
      {{}, "", true},
      {{"-c"}, "", false},
      {{"--replace"}, "", false},
      {{"--replace-hex"}, "", false},
      {{}, "//IGNORE", false},
      // No substitute for either character: "?", as iconv's //TRANSLIT.
      {{"--translit"}, "", true, true},
      {{}, "//TRANSLIT", true, true},
      {{"-c", "--translit"}, "", false, true},
      {{"--replace-hex", "--translit"}, "", false},
  };
  for (const conversion_path &p : paths)
    if (!system_iconv_knows(p.system))
      GTEST_SKIP() << "the system iconv does not know " << p.system;
  for (const conversion_path &p : paths) {
    for (const policy_row &policy : policies) {
      // Through the system iconv's writer, --replace and --replace-hex
      // cannot be applied (its writer has no such policy): the run stops.
      // Its //TRANSLIT writes a substitute of its own, which counts as
      // converted.
      const bool system_target = std::string(p.to) == "ASCII";
      // The UCS-2BE module reads the surrogates as illegal input, which
      // --translit leaves to the policy.
      const bool illegal = std::string(p.name) == "UCS-2BE module";
      // Through the system iconv's writer, --translit is its //TRANSLIT.
      const bool translit_row = policy.question || std::find(policy.args.begin(), policy.args.end(),
                                                             "--translit") != policy.args.end();
      std::vector<std::string> args = {"-f", p.from, "-t", std::string(p.to) + policy.suffix};
      args.insert(args.end(), policy.args.begin(), policy.args.end());
      SCOPED_TRACE(std::string(p.name) + " " + testing::PrintToString(args));
      tool_io io = with_stdin(from_hex(p.input));
      io.env = {{"LC_ALL", "C"}};
      const tool_run r = run_tool(args, io);
      if ((policy.question && !illegal) || (system_target && translit_row)) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(to_hex(r.out), p.a + " 3F " + p.b) << r.err;
        continue;
      }
      const bool stops = policy.stops || (system_target && !policy.args.empty() &&
                                          policy.args[0].rfind("--replace", 0) == 0);
      EXPECT_EQ(r.status, 1) << r.err;
      const std::string out = to_hex(r.out);
      EXPECT_EQ(out.rfind(p.a, 0), 0u) << out;
      if (stops) {
        EXPECT_EQ(out, p.a) << r.err;
      } else {
        EXPECT_TRUE(out.size() > p.b.size() && out.substr(out.size() - p.b.size()) == p.b)
            << out << "\n"
            << r.err;
      }
    }
  }
}

}  // namespace
