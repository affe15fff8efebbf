#include "tools/fd_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/diagnostics.h"

namespace big5p_iconv {

fd_output::fd_output() = default;

fd_output::~fd_output() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

bool fd_output::open(const std::string &path) {
  name_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    fail("cannot open", errno);
    return false;
  }
  owned_ = true;
  return true;
}

bool fd_output::truncate() {
  struct stat st;
  if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd_, 0) != 0) {
    fail("cannot truncate", errno);
    return false;
  }
  return true;
}

bool fd_output::is_file(unsigned long long dev, unsigned long long ino) const {
  struct stat st;
  return fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino;
}

bool fd_output::write(const char *data, std::size_t len) {
  if (failed_) return false;
  while (len > 0) {
    const ssize_t n = ::write(fd_, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write error on", errno);
      return false;
    }
    data += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool fd_output::close() {
  if (failed_) return false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) == 0) return true;
  // A standard output closed from the start with nothing written to it is
  // not an error; any write to it has already failed and been reported.
  if (errno == EBADF && !owned_) return true;
  if (errno == EINTR) return true;  // the descriptor is released anyway on Linux
  fail("error closing", errno);
  return false;
}

void fd_output::fail(const char *what, int error) {
  failed_ = true;
  report(std::string(what) + " " + name_ + ": " + std::strerror(error));
}

}  // namespace big5p_iconv
