#include "tools/input_source.h"

#include <unistd.h>

#include <cerrno>

namespace big5p_iconv {

ssize_t fd_source::read(char *buf, std::size_t len) {
  for (;;) {
    const ssize_t n = ::read(fd_, buf, len);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace big5p_iconv
