// The converter under bad conditions, run as a process: inputs that cannot
// be opened or read, outputs that cannot be written, input that ends inside
// a character, empty input. Each fault gives a clear message and exit status
// 1, and every byte converted before the fault is written; an input that
// fails does not stop the inputs after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/reference_model.h"
#include "tests/support/conversion.h"
#include "tests/tools/tool_runner.h"

namespace {

using big5p_reference::hex;
using big5p_test::run_tool;
using big5p_test::temp_file;
using big5p_test::tool_io;
using big5p_test::tool_run;

// Two inputs that convert cleanly, and their UCS-2BE.
const std::string FIRST = std::string("A\xA4\x40", 3);  // "A", U+4E00
const std::string FIRST_OUT = std::string("\0A\x4E\0", 4);
const std::string SECOND = "z";
const std::string SECOND_OUT = std::string("\0z", 2);

bool mentions(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// An input file that fails, between two good ones: the message names it and
// says why, both good files are converted, and the status is 1.
struct bad_input_case {
  const char *name;
  std::string path;
  std::string reason;
};

void expect_reported_and_skipped(const bad_input_case &c) {
  SCOPED_TRACE(c.name);
  const std::string first = temp_file(std::string("first-") + c.name, FIRST);
  const std::string second = temp_file(std::string("second-") + c.name, SECOND);
  const tool_run r = run_tool({first, c.path, second});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(hex(r.out), hex(FIRST_OUT + SECOND_OUT));
  EXPECT_TRUE(mentions(r.err, c.path + ": " + c.reason)) << r.err;
}

TEST(ConverterInputFaults, ReportedInputIsSkippedAndTheOthersConverted) {
  const std::string dir = std::filesystem::path(temp_file("probe", "")).parent_path() / "a-dir";
  std::filesystem::create_directories(dir);
  const bad_input_case cases[] = {
      {"missing", dir + "/no-such-file", std::strerror(ENOENT)},
      {"directory", dir, std::strerror(EISDIR)},
      // Opens for anyone, root included, and fails on the first read.
      {"read-error", "/proc/self/mem", std::strerror(EIO)},
  };
  for (const bad_input_case &c : cases) expect_reported_and_skipped(c);
}

TEST(ConverterInputFaults, UnreadableFileIsReportedAndSkipped) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
  const std::string path = temp_file("unreadable", FIRST);
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  expect_reported_and_skipped({"unreadable", path, std::strerror(EACCES)});
}

TEST(ConverterInputFaults, EmptyInputConvertsToNothing) {
  const std::string empty = temp_file("empty", "");
  const tool_run alone = run_tool({empty});
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err, "");
  const tool_run among = run_tool({temp_file("before-empty", FIRST), empty, empty});
  EXPECT_EQ(among.status, 0) << among.err;
  EXPECT_EQ(hex(among.out), hex(FIRST_OUT));
}

// A file that ends inside a character: everything before the cut is
// written, the cut is reported with its position (or, under --replace-hex,
// escaped like illegal input), and the lead byte is not joined with the
// first byte of the next file.
TEST(ConverterInputFaults, FileEndingInsideACharacterDoesNotLeakIntoTheNext) {
  const std::string cut = temp_file("cut", std::string("A\xA4", 2));
  const std::string next = temp_file("after-cut", "@B");
  for (const char *policy : {"", "-c", "--replace", "--replace-hex"}) {
    SCOPED_TRACE(policy);
    const bool hex_escape = std::string(policy) == "--replace-hex";
    std::vector<std::string> args;
    if (*policy) args.push_back(policy);
    args.push_back(cut);
    args.push_back(next);
    const tool_run r = run_tool(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(hex(r.out), hex(big5p_test::ucs2be(hex_escape ? "AIL--A4@B" : "A@B")));
    EXPECT_TRUE(mentions(r.err, cut + (hex_escape ? ": 1 illegal input sequence replaced"
                                                  : ": incomplete character")))
        << r.err;
    EXPECT_TRUE(mentions(r.err, "position 1: A4")) << r.err;
  }
}

// Input larger than several blocks whose last character is illegal: every
// block before it is written out.
TEST(ConverterInputFaults, EverythingBeforeIllegalInputIsWritten) {
  std::string text;
  std::string expected;
  while (text.size() < 3 * 65536 + 100) {
    text += FIRST;
    expected += FIRST_OUT;
  }
  const tool_run r = run_tool({temp_file("long-then-illegal", text + "\x80" + SECOND)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.size(), expected.size());
  EXPECT_TRUE(r.out == expected);
  EXPECT_TRUE(mentions(r.err, "illegal input sequence at position " + std::to_string(text.size())))
      << r.err;
}

TEST(ConverterOutputFaults, FullDeviceIsReportedOnce) {
  std::string text;
  while (text.size() < 200000) text += FIRST;
  const std::string input = temp_file("for-full-device", text);
  tool_io to_full;
  to_full.stdout_mode = tool_io::out_mode::path;
  to_full.stdout_path = "/dev/full";
  const tool_run as_stdout = run_tool({input}, to_full);
  const tool_run as_option = run_tool({"-o", "/dev/full", input});
  for (const tool_run *r : {&as_stdout, &as_option}) {
    EXPECT_EQ(r->status, 1);
    EXPECT_TRUE(mentions(r->err, std::strerror(ENOSPC))) << r->err;
    EXPECT_EQ(r->err.find(std::strerror(ENOSPC)), r->err.rfind(std::strerror(ENOSPC))) << r->err;
  }
  EXPECT_TRUE(mentions(as_stdout.err, "standard output")) << as_stdout.err;
  EXPECT_TRUE(mentions(as_option.err, "/dev/full")) << as_option.err;
}

TEST(ConverterOutputFaults, ClosedStandardOutput) {
  tool_io closed;
  closed.stdout_mode = tool_io::out_mode::closed;
  // With something to write, the write fails and is reported.
  closed.stdin_data = FIRST;
  const tool_run with_output = run_tool({}, closed);
  EXPECT_EQ(with_output.status, 1);
  EXPECT_TRUE(mentions(with_output.err, "standard output")) << with_output.err;
  EXPECT_TRUE(mentions(with_output.err, std::strerror(EBADF))) << with_output.err;
  // Even when the input is a named file, which may be given descriptor 1.
  const tool_run named_input = run_tool({temp_file("to-closed-stdout", FIRST)}, closed);
  EXPECT_EQ(named_input.status, 1);
  EXPECT_TRUE(mentions(named_input.err, "standard output")) << named_input.err;
  // With nothing to write there is nothing to fail.
  closed.stdin_data = "";
  const tool_run without_output = run_tool({}, closed);
  EXPECT_EQ(without_output.status, 0) << without_output.err;
}

// Runs the converter with args in a child process, after set_up() has
// prepared the child (its descriptors, limits); the child exits with 126 when
// set_up returns false. Returns the exit status, or -1 when there is none.
template <typename SetUp>
int run_in_child(const std::vector<std::string> &args, SetUp set_up) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!set_up()) _exit(126);
    // UCS-2BE, the target the cases are written in, whatever the locale.
    std::vector<char *> argv = {const_cast<char *>("big5p-iconv"), const_cast<char *>("-t"),
                                const_cast<char *>("UCS-2BE")};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(big5p_test::tool_path().c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus)) return -1;
  return WEXITSTATUS(wstatus);
}

// Runs the converter with some standard descriptors closed; standard error,
// when open, goes to the file err_path.
int run_with_closed(const std::vector<int> &closed, const std::vector<std::string> &args,
                    const std::string &err_path) {
  return run_in_child(args, [&] {
    if (freopen(err_path.c_str(), "w", stderr) == nullptr) return false;
    for (int fd : closed) close(fd);
    return true;
  });
}

// With standard error closed, the output file must not take its place:
// the messages would be written into the converted text.
TEST(ConverterOutputFaults, ClosedStandardErrorKeepsMessagesOutOfTheOutput) {
  const std::string input = temp_file("illegal-for-closed-stderr", std::string("A\x80"
                                                                               "B",
                                                                               3));
  const std::string output = std::filesystem::path(input).parent_path() / "closed-stderr-output";
  EXPECT_EQ(run_with_closed({2}, {"-o", output, input}, "/dev/null"), 1);
  EXPECT_EQ(hex(big5p_test::read_path(output)), hex(std::string("\0A", 2)));
}

// With standard input closed, reading it fails as it should; the output file
// opened on the free descriptor 0 must not pass for standard input.
TEST(ConverterInputFaults, ClosedStandardInputIsAReadError) {
  const std::string output =
      std::filesystem::path(temp_file("probe-stdin", "")).parent_path() / "closed-stdin-output";
  const std::string errors = output + ".err";
  EXPECT_EQ(run_with_closed({0}, {"-o", output}, errors), 1);
  const std::string err = big5p_test::read_path(errors);
  EXPECT_TRUE(mentions(err, "read error on standard input")) << err;
  EXPECT_TRUE(mentions(err, std::strerror(EBADF))) << err;
  EXPECT_EQ(big5p_test::read_path(output), "");
}

// An output file that may not grow past 512 bytes (a file-size limit, which
// binds root too): the first 512 bytes of the output are in the file, the
// failure is reported, and the status is 1.
TEST(ConverterOutputFaults, FileSizeLimitKeepsEverythingWrittenBeforeIt) {
  std::string text;
  std::string expected;
  while (text.size() < 10000) {
    text += FIRST;
    expected += FIRST_OUT;
  }
  const std::string input = temp_file("for-size-limit", text);
  const std::string output = std::filesystem::path(input).parent_path() / "limited-output";
  const std::string errors = output + ".err";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit limit{512, 512};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead
    if (freopen(errors.c_str(), "w", stderr) == nullptr) _exit(126);
    execl(big5p_test::tool_path().c_str(), "big5p-iconv", "-t", "UCS-2BE", "-o", output.c_str(),
          input.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 1);
  const std::string written = big5p_test::read_path(output);
  EXPECT_EQ(written.size(), 512u);
  EXPECT_TRUE(written == expected.substr(0, 512));
  const std::string err = big5p_test::read_path(errors);
  EXPECT_TRUE(mentions(err, output)) << err;
  EXPECT_TRUE(mentions(err, std::strerror(EFBIG))) << err;
}

// Runs the converter with standard input and standard output on files
// (output appended, as `>>` does) under a file-size limit, so that a
// converter that reads its own output stops soon instead of filling the
// disk. Returns the exit status; standard error goes to err_path.
int run_appending(const std::vector<std::string> &args, const std::string &stdin_path,
                  const std::string &stdout_path, const std::string &err_path) {
  return run_in_child(args, [&] {
    const rlimit limit{1 << 16, 1 << 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
    const int in = open(stdin_path.c_str(), O_RDONLY);
    const int out = open(stdout_path.c_str(), O_WRONLY | O_APPEND);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) return false;
    return freopen(err_path.c_str(), "w", stderr) != nullptr;
  });
}

// Standard output that is also an input, however the two are reached: the
// same name, a hard or symbolic link, standard input, or the descriptor
// itself. That input is refused as cat refuses it, the others are converted,
// and the file keeps what it had plus the others' output.
TEST(ConverterOutputFaults, StandardOutputThatIsAlsoAnInputIsRefused) {
  const std::string file = temp_file("output-and-input", "AB");
  const std::string good = temp_file("good-before-output", SECOND);
  const std::string hard = file + ".hard";
  const std::string soft = file + ".soft";
  std::filesystem::remove(hard);
  std::filesystem::remove(soft);
  std::filesystem::create_hard_link(file, hard);
  std::filesystem::create_symlink(file, soft);
  const std::string empty = temp_file("empty-stdin", "");
  struct row {
    std::vector<std::string> args;
    std::string stdin_path;
    const char *shown;  // the input's name in the message
  };
  const row rows[] = {
      {{good, file}, empty, file.c_str()}, {{good, hard}, empty, hard.c_str()},
      {{good, soft}, empty, soft.c_str()}, {{good, "-"}, file, "standard input"},
      {{}, file, "standard input"},        {{good, "/proc/self/fd/1"}, empty, "/proc/self/fd/1"},
  };
  const std::string errors = file + ".err";
  for (const row &r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    std::filesystem::resize_file(file, 2);
    EXPECT_EQ(run_appending(r.args, r.stdin_path, file, errors), 1);
    const std::string err = big5p_test::read_path(errors);
    EXPECT_TRUE(mentions(err, std::string(r.shown) + ": input file is output file")) << err;
    const std::string content = big5p_test::read_path(file);
    EXPECT_TRUE(content == "AB" + (r.args.empty() ? std::string() : SECOND_OUT))
        << content.size() << " bytes: " << hex(content.substr(0, 32));
  }
}

// A standard output whose write() takes only part of what it is given: the
// converter writes the rest, and the output is the same as a normal run's.
TEST(ConverterOutputFaults, ShortWritesGiveTheSameOutput) {
  const std::string sample = big5p_test::source_file_path("samples/sample.big5p");
  tool_io short_writes;
  short_writes.env = {{"LD_PRELOAD", BIG5P_SHORT_WRITE_PATH}};
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{sample}, {"-t", "UTF-8", sample}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const tool_run normal = run_tool(args);
    const tool_run cut = run_tool(args, short_writes);
    EXPECT_EQ(normal.status, 0) << normal.err;
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_TRUE(cut.out == normal.out) << "output differs with short writes";
  }
}

}  // namespace
