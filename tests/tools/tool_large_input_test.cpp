// big5p-iconv over inputs of many blocks, both ways between BIG5+ and
// UCS-2BE: a pipe gives the same output as the regular file it was fed from,
// and the converter's memory does not grow with the input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/tool_runner.h"

extern char **environ;

namespace {

using namespace big5p_test;

struct direction {
  const char *from;
  const char *to;
  const char *sample;  // the text, repeated to size
};

const direction DIRECTIONS[] = {
    {"BIG5+", "UCS-2BE", "samples/sample.big5p"},
    {"UCS-2BE", "BIG5+", "samples/sample.ucs2be"},
};

std::string repeated(const std::string &piece, std::size_t size) {
  std::string text;
  text.reserve(size + piece.size());
  while (text.size() < size) text += piece;
  return text;
}

struct finished {
  int status = -1;
  long max_rss_kib = 0;  // the process's peak resident set
};

// Runs the converter with args, standard output to out_path; its standard
// input is the file at in_path, or with pipe_input a pipe that a thread
// fills with that file's bytes, read piece by piece: the peak RSS of a
// spawned process counts this one's as it was at the spawn.
// meanwhile, if given, runs while the converter does.
finished run_measured(std::vector<std::string> args, const std::string &in_path, bool pipe_input,
                      const std::string &out_path,
                      const std::function<void()> &meanwhile = nullptr) {
  int fds[2] = {-1, -1};
  if (pipe_input && pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipe_input)
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // UCS-2BE, the target the samples are compared in, whatever the locale.
  args.insert(args.begin(), {tool_path(), "-t", "UCS-2BE"});
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  std::thread writer;
  if (pipe_input) {
    close(fds[0]);
    const int write_fd = fds[1];
    writer = std::thread([write_fd, &in_path] {
      const int in_fd = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
      std::vector<char> piece(64 * 1024);
      ssize_t got = 0;
      while (in_fd >= 0 && (got = read(in_fd, piece.data(), piece.size())) > 0) {
        const char *p = piece.data();
        auto left = static_cast<std::size_t>(got);
        while (left > 0) {
          const ssize_t n = write(write_fd, p, left);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          p += n;
          left -= static_cast<std::size_t>(n);
        }
        if (left > 0) break;
      }
      if (in_fd >= 0) close(in_fd);
      close(write_fd);
    });
  }
  if (spawned == 0 && meanwhile) meanwhile();
  finished f;
  if (spawned == 0) {
    int wstatus = 0;
    struct rusage usage {};
    while (wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
    }
    f.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    f.max_rss_kib = usage.ru_maxrss;
  }
  if (writer.joinable()) writer.join();
  return f;
}

TEST(ToolLargeInput, PipeGivesTheOutputOfTheRegularFile) {
  // Several default blocks and more than an enlarged pipe holds, the
  // expected output the sample's own pair, repeated.
  constexpr std::size_t SIZE = 5 << 20;
  for (const direction &d : DIRECTIONS) {
    SCOPED_TRACE(d.from);
    const std::string piece = source_file(d.sample);
    const std::string other =
        source_file(d.from[0] == 'B' ? DIRECTIONS[1].sample : DIRECTIONS[0].sample);
    const std::string text = repeated(piece, SIZE);
    const std::string expected = repeated(other, text.size() / piece.size() * other.size());
    const std::string in_path = temp_file("large-in", text);
    const std::string out_path = temp_file("large-out", "");
    for (const bool pipe_input : {false, true}) {
      SCOPED_TRACE(pipe_input ? "pipe" : "regular file");
      const finished f = run_measured({"-f", d.from, "-t", d.to}, in_path, pipe_input, out_path);
      EXPECT_EQ(f.status, 0);
      EXPECT_TRUE(read_path(out_path) == expected) << "the output differs from the expected";
    }
  }
}

TEST(ToolLargeInput, MemoryDoesNotGrowWithTheInput) {
  // The converter converts block by block: 64 MiB of input, regular file or
  // pipe, takes no more memory than a few bytes do, give or take its
  // buffers (a few MiB).
  constexpr long ROOM_KIB = 16 * 1024;
  for (const direction &d : DIRECTIONS) {
    SCOPED_TRACE(d.from);
    const std::string piece = source_file(d.sample);
    const std::string small_path = temp_file("small-in", piece);
    const std::string large_path = temp_file("huge-in", repeated(piece, 64 << 20));
    for (const bool pipe_input : {false, true}) {
      SCOPED_TRACE(pipe_input ? "pipe" : "regular file");
      const std::vector<std::string> args = {"-f", d.from, "-t", d.to};
      const finished small = run_measured(args, small_path, pipe_input, "/dev/null");
      const finished large = run_measured(args, large_path, pipe_input, "/dev/null");
      ASSERT_EQ(small.status, 0);
      ASSERT_EQ(large.status, 0);
      EXPECT_LT(large.max_rss_kib - small.max_rss_kib, ROOM_KIB)
          << "peak RSS " << small.max_rss_kib << " KiB for " << piece.size() << " bytes, "
          << large.max_rss_kib << " KiB for 64 MiB";
    }
  }
}

TEST(ToolLargeInput, FileThatShrinksWhileReadGivesAPrefixOfItsOutput) {
  // The file is cut to 1 MiB + 1 byte once the converter, reading it in
  // small blocks, has written its first output: it converts what it read
  // and ends with a status, never killed by a signal (as a mapping of the
  // file would be), and its output is the start of the whole file's.
  const std::string piece = source_file(DIRECTIONS[0].sample);
  const std::string whole = source_file(DIRECTIONS[1].sample);
  const std::string text = repeated(piece, 32 << 20);
  const std::string expected = repeated(whole, text.size() / piece.size() * whole.size());
  const std::string out_path = temp_file("shrunk-out", "");
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    const std::string in_path = temp_file("shrinking-in", text);
    const finished f = run_measured({"--buffer-size=4096"}, in_path, false, out_path, [&] {
      struct stat st {};
      for (int wait = 0; wait < 2000 && stat(out_path.c_str(), &st) == 0 && st.st_size == 0; ++wait)
        usleep(1000);
      ASSERT_EQ(truncate(in_path.c_str(), (1 << 20) + 1), 0);
    });
    EXPECT_TRUE(f.status == 0 || f.status == 1) << "status " << f.status;
    const std::string out = read_path(out_path);
    // Every byte of BIG5+ it kept gives at least one of UCS-2BE.
    EXPECT_GE(out.size(), std::size_t{1} << 20);
    EXPECT_TRUE(expected.compare(0, out.size(), out) == 0) << "the output is not the start of the "
                                                              "file's";
  }
}

}  // namespace
