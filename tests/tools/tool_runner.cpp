/*
 * Runs the converter as a child process for the tests, with files rather than pipes for its
 * standard streams, so output of any length cannot block the child while the parent waits. A run
 * writes the input to a scratch file, spawns the tool with descriptors 0 to 2 redirected, waits
 * for it to end, and only then reads back what it wrote. Scratch files share one directory, made
 * at first use and removed at normal process exit.
 */
#include "tests/tools/tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

extern char **environ;

namespace big5p_test {
namespace {

namespace fs = std::filesystem;

class scratch_dir {
 public:
  scratch_dir() {
    std::string pattern = (fs::temp_directory_path() / "big5p-tool-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~scratch_dir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path &path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path &scratch() {
  static const scratch_dir dir;
  return dir.path();
}

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keyed by name, so an override replaces the inherited value instead of adding a second entry:
// with LC_ALL=C.UTF-8 inherited and {"LC_ALL", "C"} given, the child sees just LC_ALL=C.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>> &overrides) {
  std::map<std::string, std::string> vars;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto &[name, value] : overrides) vars[name] = value;
  std::vector<std::string> out;
  for (const auto &[name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The pointers refer into the given strings, which must outlive the result and stay unchanged; the
// null at the end is what argv and envp require.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
  std::vector<char *> out;
  for (std::string &s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

tool_io with_stdin(std::string data) {
  tool_io io;
  io.stdin_data = std::move(data);
  return io;
}

const std::string &tool_path() {
  static const std::string path = BIG5P_TOOL_PATH;
  return path;
}

std::string temp_file(const std::string &name, const std::string &data) {
  const fs::path path = scratch() / name;
  // The temporary stream closes at the end of this statement, so the data is flushed before a
  // child opens the path. A name used again overwrites the earlier file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
  return path.string();
}

std::string source_file_path(const std::string &relative_path) {
  return (fs::path(BIG5P_SOURCE_DIR) / relative_path).string();
}

std::string source_file(const std::string &relative_path) {
  return read_file(source_file_path(relative_path));
}

std::string read_path(const std::string &path) { return read_file(path); }

tool_run run_tool(const std::vector<std::string> &args, const tool_io &io) {
  static int runs = 0;
  // The process id and a counter give each run its own file names.
  const std::string id = std::to_string(getpid()) + "-" + std::to_string(++runs);
  const std::string in_path =
      io.stdin_path.empty() ? temp_file("stdin-" + id, io.stdin_data) : io.stdin_path;
  const std::string out_path = (scratch() / ("stdout-" + id)).string();
  const std::string err_path = (scratch() / ("stderr-" + id)).string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  switch (io.stdout_mode) {
    case tool_io::out_mode::capture:
      posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
      break;
    case tool_io::out_mode::path:
      // Without O_CREAT the path must already exist, as a device does.
      posix_spawn_file_actions_addopen(&actions, 1, io.stdout_path.c_str(), O_WRONLY, 0);
      break;
    case tool_io::out_mode::closed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
  }
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);

  std::vector<std::string> argv_strings = {tool_path()};
  if (!io.default_target) argv_strings.insert(argv_strings.end(), {"-t", "UCS-2BE"});
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = environment_with(io.env);
  // Taken only once both lists are complete, since a later insertion could move the strings.
  std::vector<char *> argv = c_strings(argv_strings);
  std::vector<char *> envp = c_strings(env_strings);

  pid_t pid;
  // posix_spawn returns the error number itself, so errno is not consulted.
  const int spawn_error =
      posix_spawn(&pid, tool_path().c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0)
    throw std::runtime_error("cannot run " + tool_path() + ": " + std::strerror(spawn_error));
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }

  tool_run r;
  // A child killed by signal 9 gives 137.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // In the other modes no output file was created, and read_file would throw.
  r.out = io.stdout_mode == tool_io::out_mode::capture ? read_file(out_path) : "";
  r.err = read_file(err_path);
  std::error_code ignored;
  fs::remove(out_path, ignored);
  fs::remove(err_path, ignored);
  // A file the caller named is left in place.
  if (io.stdin_path.empty()) fs::remove(in_path, ignored);
  return r;
}

}  // namespace big5p_test
