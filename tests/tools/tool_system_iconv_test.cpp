// big5p-iconv through the system iconv, on both sides of the module: input
// in an encoding without a module (-f UTF-16 -t BIG5+) and output into one
// (-t ASCII). Decoders that hold a letter back until they see whether a
// combining mark follows; illegal units of UTF-16 and UTF-32 under each
// policy; escapes and messages that show the file's own bytes; messages in
// the order of the input.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/conversion.h"
#include "tests/tools/tool_runner.h"

namespace {

using namespace big5p_test;

// The first of the encodings that the system iconv does not read, or "".
std::string missing_encoding(std::initializer_list<const char *> encodings) {
  for (const char *encoding : encodings) {
    const iconv_t cd = iconv_open("UCS-4BE", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return encoding;
    iconv_close(cd);
  }
  return "";
}

#define REQUIRE_SYSTEM_ENCODINGS(...)                                                   \
  do {                                                                                  \
    const std::string missing = missing_encoding({__VA_ARGS__});                        \
    if (!missing.empty()) GTEST_SKIP() << "the system iconv does not read " << missing; \
  } while (0)

struct source_case {
  const char *from;
  std::vector<std::string> args;  // after -f <from> -t BIG5+
  std::string input;              // hex
  std::string output;             // hex
  int status;
  const char *message;  // part of standard error, "" for none
};

// Each case with one block and with blocks of one byte.
void expect_to_big5p(const source_case &c) {
  for (const char *size : {"--buffer-size=65536", "--buffer-size=1"}) {
    std::vector<std::string> args = {"-f", c.from, "-t", "BIG5+", size};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(args) + " " + c.input);
    const tool_run r = run_tool(args, with_stdin(from_hex(c.input)));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(to_hex(r.out), c.output);
    if (*c.message)
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err, "");
  }
}

std::string text(const std::string &ascii) { return to_hex(ascii); }

// CP1258, TCVN5712-1 and CP1255 hold a letter back until the next byte
// says whether a combining mark joins it. The last one comes out at the end
// of the file; each keeps its own position and bytes, also when combined;
// what is held comes out before illegal input after it.
TEST(ToolSystemIconvSource, HeldBackLettersKeepTheirPlace) {
  REQUIRE_SYSTEM_ENCODINGS("CP1258", "TCVN5712-1", "CP1255");
  const source_case cases[] = {
      {"CP1258", {}, "78 41", "78 41", 0, ""},
      {"CP1258", {"-c"}, "78 41", "78 41", 0, ""},
      {"TCVN5712-1", {}, "78 41", "78 41", 0, ""},
      {"TCVN5712-1", {"-c"}, "78 41", "78 41", 0, ""},
      // Hebrew alef (E0), which BIG5+ cannot write, held back last.
      {"CP1255",
       {"--replace-hex"},
       "78 E0",
       text("xNI--E0"),
       1,
       "1 character BIG5+ cannot represent replaced with NI-- strings, the first U+05D0 at "
       "position 1\n"},
      // U+0102 (C3) is held back until "z" comes.
      {"CP1258", {}, "78 79 C3 7A", "78 79", 1, "cannot convert U+0102 to BIG5+ at position 2\n"},
      {"CP1258", {"--replace-hex"}, "78 79 C3 7A", text("xyNI--C3z"), 1, "at position 2\n"},
      // A + grave (41 CC) is U+00C0, U+0102 + grave (C3 CC) U+1EB0.
      {"CP1258",
       {"--replace-hex"},
       "61 41 CC C3 CC 7A",
       text("aNI--41NI--CCNI--C3NI--CCz"),
       1,
       "2 characters BIG5+ cannot represent replaced with NI-- strings, the first U+00C0 at "
       "position 1\n"},
      // 81 is no CP1258 character; "b" is held when it is met.
      {"CP1258", {"--replace"}, "61 62 81 63", "61 62 3F 63", 1, "the first at position 2: 81\n"},
      {"CP1258", {}, "61 62 81 63", "61 62", 1, "illegal input sequence at position 2: 81\n"},
  };
  for (const source_case &c : cases) expect_to_big5p(c);
}

// An illegal unit of UTF-16 or UTF-32 is stepped over whole: every unit after
// it is read in step, whatever the policy and the block size.
TEST(ToolSystemIconvSource, IllegalUnitsAreSteppedOverWhole) {
  REQUIRE_SYSTEM_ENCODINGS("UTF-16LE", "UTF-16", "UTF-32BE");
  // A, a lone low surrogate, U+4E00, B.
  const std::string utf16le = "41 00 00 DC 00 4E 42 00";
  // A, 0x110000, U+4E00, B.
  const std::string utf32be = "00 00 00 41 00 11 00 00 00 00 4E 00 00 00 00 42";
  const source_case cases[] = {
      {"UTF-16LE", {"-c"}, utf16le, "41 A4 40 42", 1, "1 illegal input sequence discarded"},
      {"UTF-16LE", {"--replace"}, utf16le, "41 3F A4 40 42", 1, "the first at position 2: 00 DC\n"},
      {"UTF-16LE",
       {"--replace-hex"},
       utf16le,
       text("AIL--00IL--DC") + " A4 40 42",
       1,
       "1 illegal input sequence replaced with IL-- strings, the first at position 2: 00 DC\n"},
      {"UTF-16LE", {}, utf16le, "41", 1, "illegal input sequence at position 2: 00 DC\n"},
      // The byte-order mark says little-endian, for the illegal unit too.
      {"UTF-16",
       {"-c"},
       "FF FE " + utf16le,
       "41 A4 40 42",
       1,
       "1 illegal input sequence discarded, the first at position 4: 00 DC\n"},
      // A high surrogate is found illegal only with the unit after it,
      // which is read in step.
      {"UTF-16LE",
       {"--replace"},
       "41 00 00 D8 00 4E 42 00",
       "41 3F A4 40 42",
       1,
       "1 illegal input sequence replaced with \"?\", the first at position 2: 00 D8\n"},
      // Two illegal units in a row are two sequences.
      {"UTF-16LE",
       {"--replace"},
       "00 DC 00 DC 41 00",
       "3F 3F 41",
       1,
       "2 illegal input sequences replaced"},
      {"UTF-32BE", {"-c"}, utf32be, "41 A4 40 42", 1, "the first at position 4: 00 11 00 00\n"},
      {"UTF-32BE",
       {"--replace-hex"},
       utf32be,
       text("AIL--00IL--11IL--00IL--00") + " A4 40 42",
       1,
       "1 illegal input sequence replaced"},
  };
  for (const source_case &c : cases) expect_to_big5p(c);
}

// Illegal units far into a file, across many reads: each is stepped over whole.
TEST(ToolSystemIconvSource, IllegalUnitsAcrossReads) {
  REQUIRE_SYSTEM_ENCODINGS("UTF-16LE");
  std::string input;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    input += from_hex("00 4E");
    expected += from_hex("A4 40");
    if (i % 700 == 0) {
      input += from_hex("00 DC");
      expected += "?";
    }
  }
  for (const char *size : {"--buffer-size=16", "--buffer-size=65536"}) {
    SCOPED_TRACE(size);
    const tool_run r =
        run_tool({"-f", "UTF-16LE", "-t", "BIG5+", "--replace", size}, with_stdin(input));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes";
    EXPECT_NE(r.err.find("5 illegal input sequences replaced with \"?\", the first at position 2"),
              std::string::npos)
        << r.err;
  }
}

// Characters BIG5+ cannot write are escaped with the bytes the file holds
// for them, not with those of the UCS-2BE text in between.
TEST(ToolSystemIconvSource, EscapesShowTheFilesBytes) {
  REQUIRE_SYSTEM_ENCODINGS("UTF-16LE", "UTF-32BE", "CP1252", "BIG5-HKSCS");
  const source_case cases[] = {
      // U+FFFE, which UCS-2 does not carry.
      {"UTF-16LE",
       {"--replace-hex"},
       "FE FF",
       text("NI--FENI--FF"),
       1,
       "1 character BIG5+ cannot represent replaced with NI-- strings, the first U+FFFE at "
       "position 0\n"},
      {"UTF-32BE", {"--replace-hex"}, "00 00 FF FE", text("NI--00NI--00NI--FFNI--FE"), 1, "U+FFFE"},
      {"UTF-16LE", {}, "41 00 FE FF", "41", 1, "cannot convert U+FFFE to BIG5+ at position 2\n"},
      // U+1F600, beyond UCS-2.
      {"UTF-32BE",
       {"--replace-hex"},
       "00 01 F6 00",
       text("NI--00NI--01NI--F6NI--00"),
       1,
       "the first U+1F600 at position 0\n"},
      // U+00E9, which BIG5+ has no code for.
      {"CP1252", {"--replace-hex"}, "61 E9 62", text("aNI--E9b"), 1, "U+00E9 at position 1\n"},
      {"CP1252", {"--replace"}, "61 E9 62", "61 3F 62", 1, "replaced with \"?\""},
      // 88 62 is read as U+00CA U+0304, which come out in two calls: one
      // character of the file, escaped once.
      {"BIG5-HKSCS",
       {"--replace-hex"},
       "61 88 62 62",
       text("aNI--88NI--62b"),
       1,
       "2 characters BIG5+ cannot represent replaced with NI-- strings, the first U+00CA at "
       "position 1\n"},
      {"CP1252", {}, "61 E9 62", "61", 1, "cannot convert U+00E9 to BIG5+ at position 1\n"},
  };
  for (const source_case &c : cases) expect_to_big5p(c);
}

// UTF-7 reads a character's bits across bytes, and its decoder takes into
// the character it writes what it is offered of the bytes after it, or
// finds it incomplete. Where a read of the file ends must not change what
// it is offered: U+00E9 (+AOk-), once and twice, after runs of "x" of each
// length around the end of the first read of small blocks, gives the same
// escapes and messages with every block size.
TEST(ToolSystemIconvSource, ReadsEndingInsideACharacterChangeNothing) {
  REQUIRE_SYSTEM_ENCODINGS("UTF-7");
  for (const char *utf7 : {"+AOk-", "+AOk-+AOk-"}) {
    for (std::size_t run = 56; run <= 72; ++run) {
      const std::string input = std::string(run, 'x') + utf7;
      std::vector<tool_run> runs;
      for (const char *size :
           {"--buffer-size=65536", "--buffer-size=1", "--buffer-size=2", "--buffer-size=3"}) {
        runs.push_back(
            run_tool({"-f", "UTF-7", "-t", "BIG5+", "--replace-hex", size}, with_stdin(input)));
        SCOPED_TRACE(input + " " + size);
        EXPECT_EQ(runs.back().status, 1);
        EXPECT_EQ(runs.back().out, runs.front().out);
        EXPECT_EQ(runs.back().err, runs.front().err);
      }
      EXPECT_NE(runs.front().out.find(std::string(run, 'x') + "NI--4FNI--6B"), std::string::npos)
          << input << ": " << runs.front().out;
    }
  }
}

// The length of an illegal sequence, as the system iconv's decoder steps
// over it, is asked of a second handle that follows the text: it must know
// the shift state there whatever the read size. ISO-2022-JP with illegal
// bytes before and after shifts, and an escape sequence's first byte (ESC,
// which the handle cannot tell from the start of a shift until it sees
// more) just before a read ends.
TEST(ToolSystemIconvSource, ShiftStateDoesNotDependOnTheReadSize) {
  REQUIRE_SYSTEM_ENCODINGS("ISO-2022-JP");
  const std::string input = from_hex(
      "41 1B 08 01 02 00 00 00 00 BE F7 "
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
      "1B 24 42 24 42 30 21 30 22 35 21 7F 7F 1B 28 49 41 28 42 28 42 1B 1B 1B 24 42 42 A0");
  std::vector<tool_run> runs;
  for (const char *size : {"--buffer-size=65536", "--buffer-size=1", "--buffer-size=2",
                           "--buffer-size=3", "--buffer-size=5", "--buffer-size=8"}) {
    runs.push_back(
        run_tool({"-f", "ISO-2022-JP", "-t", "BIG5+", "--replace-hex", size}, with_stdin(input)));
    SCOPED_TRACE(size);
    EXPECT_EQ(runs.back().status, 1);
    EXPECT_EQ(to_hex(runs.back().out), to_hex(runs.front().out));
    EXPECT_EQ(runs.back().err, runs.front().err);
  }
  EXPECT_NE(runs.front().err.find("illegal input sequences replaced with IL-- strings, the first "
                                  "at position 9: BE"),
            std::string::npos)
      << runs.front().err;
}

// A fault in the input is reported after what the target made of the text
// before it: there U+4E00, which ASCII cannot write, stops the conversion
// first.
TEST(ToolSystemIconvTarget, MessagesComeInInputOrder) {
  tool_io io = with_stdin(from_hex("41 A4 40 42 80"));
  io.env = {{"LC_ALL", "C"}};
  const tool_run r = run_tool({"-t", "ASCII"}, io);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "A");
  EXPECT_EQ(r.err.find("big5p-iconv: standard input: cannot convert U+4E00 to ASCII\n"), 0u)
      << r.err;
  EXPECT_EQ(r.err.find("illegal input"), std::string::npos) << r.err;
}

}  // namespace

// A module file of a pair the converter was not built with changes no
// command that works without it: the conversion still goes through the
// system iconv, on either side of BIG5+. (The files here are links to the
// built BIG5+%UCS-2BE and UCS-2BE%BIG5+ modules under other names, so that
// using them would write or read UCS-2BE instead.)
TEST(ToolSystemIconvTarget, ModuleOfAnUnknownPairIsNotUsed) {
  const std::string missing = missing_encoding({"UCS-4BE"});
  if (!missing.empty()) GTEST_SKIP() << "the system iconv does not read " << missing;
  const char *built = std::getenv("BIG5P_MODULE_DIR");
  ASSERT_NE(built, nullptr);
  const std::filesystem::path dir =
      std::filesystem::path(temp_file("unknown-pair-dir", "")).string() + ".d";
  std::filesystem::create_directory(dir);
  for (const char *name : {"BIG5+%UCS-2BE.so", "UCS-2BE%BIG5+.so"})
    std::filesystem::create_symlink(std::filesystem::path(built) / name, dir / name);
  for (const bool with_files : {false, true}) {
    SCOPED_TRACE(with_files ? "with the unknown pairs' files" : "without them");
    if (with_files) {
      std::filesystem::create_symlink(std::filesystem::path(built) / "BIG5+%UCS-2BE.so",
                                      dir / "BIG5+%UCS-4BE.so");
      std::filesystem::create_symlink(std::filesystem::path(built) / "UCS-2BE%BIG5+.so",
                                      dir / "UCS-4BE%BIG5+.so");
    }
    tool_io io = with_stdin(from_hex("41 A4 40"));
    io.env = {{"BIG5P_MODULE_DIR", dir.string()}};
    const tool_run out = run_tool({"-t", "UCS-4BE"}, io);
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(to_hex(out.out), "00 00 00 41 00 00 4E 00");
    io.stdin_data = from_hex("00 00 00 41 00 00 4E 00");
    const tool_run in = run_tool({"-f", "UCS-4BE", "-t", "BIG5+"}, io);
    EXPECT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(to_hex(in.out), "41 A4 40");
  }
}

// Whether the build has the module of a pair.
bool built_module(const std::string &pair) {
  const char *dir = std::getenv("BIG5P_MODULE_DIR");
  return dir != nullptr && std::filesystem::exists(std::filesystem::path(dir) / (pair + ".so"));
}

// The forms with a byte-order mark: the escapes of an incomplete character
// at the end go into the middle of the output, without a second mark; and
// input with a mark is read in its order (by the system iconv: the
// converter's looks at the text cannot share the module's order), the same
// as without a mark in that order.
TEST(ToolSystemIconvTarget, FormsWithAByteOrderMark) {
  if (!built_module("BIG5+%UTF-16") || !built_module("BIG5+%UTF-32"))
    GTEST_SKIP() << "the build has no BIG5+%UTF-16 and BIG5+%UTF-32 modules";
  const tool_run utf16 =
      run_tool({"-t", "UTF-16", "--replace-hex"}, with_stdin(from_hex("41 A4 40 A4")));
  EXPECT_EQ(utf16.status, 1);
  EXPECT_EQ(to_hex(utf16.out), "FE FF 00 41 4E 00 00 49 00 4C 00 2D 00 2D 00 41 00 34");
  const tool_run utf32 = run_tool({"-t", "utf32", "--replace-hex"}, with_stdin(from_hex("41 A4")));
  EXPECT_EQ(utf32.status, 1);
  EXPECT_EQ(to_hex(utf32.out),
            "00 00 FE FF 00 00 00 41 00 00 00 49 00 00 00 4C 00 00 00 2D 00 00 00 2D 00 00 00 41 "
            "00 00 00 34");
  for (const char *args : {"-c", "--replace-hex", ""}) {
    SCOPED_TRACE(args);
    std::vector<std::string> with_mark = {"-f", "UTF-16", "-t", "BIG5+"};
    std::vector<std::string> little = {"-f", "UTF-16LE", "-t", "BIG5+"};
    if (*args) {
      with_mark.push_back(args);
      little.push_back(args);
    }
    // "A", U+4E00, U+00E9 (BIG5+ has none), "B", in little-endian order.
    const tool_run a = run_tool(with_mark, with_stdin(from_hex("FF FE 41 00 00 4E E9 00 42 00")));
    const tool_run b = run_tool(little, with_stdin(from_hex("41 00 00 4E E9 00 42 00")));
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(to_hex(a.out).substr(0, 8), "41 A4 40");
    // The same escapes of the same character; positions count the mark.
    EXPECT_EQ(to_hex(a.out), to_hex(b.out));
  }
}

// A UTF-16 high surrogate before a unit that is not a low one is one
// illegal unit, under every policy, whatever the read size.
TEST(ToolSystemIconvSource, LoneHighSurrogateOfAModule) {
  if (!built_module("UTF-16LE%BIG5+")) GTEST_SKIP() << "the build has no UTF-16LE%BIG5+ module";
  const std::string input = from_hex("41 00 00 D8 42 00 00 D8");
  const struct {
    const char *option;
    const char *output;
    const char *message;
  } rows[] = {
      {"-c", "41 42", "1 illegal input sequence discarded, the first at position 2: 00 D8"},
      {"--replace", "41 3F 42", "1 illegal input sequence replaced with \"?\""},
      {"--replace-hex",
       "41 49 4C 2D 2D 30 30 49 4C 2D 2D 44 38 42 49 4C 2D 2D 30 30 49 4C 2D 2D 44 38",
       "2 illegal input sequences replaced with IL-- strings, the first at position 2: 00 D8"},
  };
  for (const auto &r : rows) {
    for (const char *size : {"--buffer-size=65536", "--buffer-size=1", "--buffer-size=3"}) {
      SCOPED_TRACE(std::string(r.option) + " " + size);
      const tool_run got =
          run_tool({"-f", "UTF-16LE", "-t", "BIG5+", r.option, size}, with_stdin(input));
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(to_hex(got.out), r.output);
      EXPECT_NE(got.err.find(r.message), std::string::npos) << got.err;
    }
  }
}
