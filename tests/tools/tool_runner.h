// Runs the built big5p-iconv as a process with chosen arguments, standard
// input and standard output, and collects what it wrote and its exit status.
#ifndef TESTS_TOOLS_TOOL_RUNNER_H
#define TESTS_TOOLS_TOOL_RUNNER_H

#include <string>
#include <utility>
#include <vector>

namespace big5p_test {

struct tool_run {
  int status;       // exit status, or 128 + signal number if killed by a signal
  std::string out;  // standard output (empty unless captured)
  std::string err;  // standard error
};

struct tool_io {
  std::string stdin_data;  // fed on standard input (ignored if stdin_path is set)
  std::string stdin_path;  // a file opened as standard input instead
  enum class out_mode { capture, path, closed } stdout_mode = out_mode::capture;
  std::string stdout_path;                               // with out_mode::path, e.g. "/dev/full"
  std::vector<std::pair<std::string, std::string>> env;  // set on top of ours
  // Whether the converter is run as given. Otherwise "-t UCS-2BE" goes
  // first, so that a test that names no target gets UCS-2BE (the bytes its
  // cases are written in) whatever the locale's character set, the real
  // default; a -t among the arguments still wins.
  bool default_target = false;
};

// Standard input data and nothing else changed.
tool_io with_stdin(std::string data);

// The converter built by this tree (its path is compiled in).
const std::string &tool_path();

// Runs the converter with args (not counting the program name).
tool_run run_tool(const std::vector<std::string> &args, const tool_io &io = {});

// Writes data into a new file in a per-process temporary directory and
// returns its path; the directory is removed when the process ends.
std::string temp_file(const std::string &name, const std::string &data);

// The bytes of a file of the source tree (path relative to its top), and
// its full path.
std::string source_file(const std::string &relative_path);
std::string source_file_path(const std::string &relative_path);
// The bytes of any file.
std::string read_path(const std::string &path);

}  // namespace big5p_test

#endif
