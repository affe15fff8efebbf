#include "tools/input_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace big5p_iconv {

fd_source::fd_source(int fd) : fd_(fd) {
  // A failure (a limit below PIPE_ROOM for this user, a pipe that holds
  // more) leaves the pipe as it is: it only costs time.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && fcntl(fd, F_GETPIPE_SZ) < PIPE_ROOM)
    fcntl(fd, F_SETPIPE_SZ, PIPE_ROOM);
}

ssize_t fd_source::read(char *buf, std::size_t len) {
  for (;;) {
    const ssize_t n = ::read(fd_, buf, len);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace big5p_iconv
