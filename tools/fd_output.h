// The converter's output file: every write is checked, and closing reports
// what the system reports late (a full disk on close, for example).
#ifndef TOOLS_FD_OUTPUT_H
#define TOOLS_FD_OUTPUT_H

#include <cstddef>
#include <string>

namespace big5p_iconv {

class fd_output {
 public:
  // Standard output.
  fd_output();
  fd_output(const fd_output &) = delete;
  fd_output &operator=(const fd_output &) = delete;
  ~fd_output();

  // Opens path for writing (created if missing). The file is emptied only by
  // truncate(), so that the caller can first check that it is not an input.
  bool open(const std::string &path);
  // Empties the file if it is a regular file.
  bool truncate();
  // Whether the output is the regular file with this device and inode.
  bool is_file(unsigned long long dev, unsigned long long ino) const;

  // Writes all len bytes. After a failure (reported once) every later call
  // fails at once.
  bool write(const char *data, std::size_t len);
  // Closes the output, reporting a failure. Standard output that was closed
  // before the program started is not an error when nothing was written.
  bool close();

  const std::string &name() const { return name_; }
  bool failed() const { return failed_; }

 private:
  void fail(const char *what, int error);

  int fd_ = 1;
  bool owned_ = false;
  bool failed_ = false;
  std::string name_ = "standard output";
};

}  // namespace big5p_iconv

#endif
