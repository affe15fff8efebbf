// Preloaded into the converter: write() on any descriptor but standard error
// accepts only the first half (rounded up) of what it is asked to write, as a
// pipe or a terminal may, and the caller must come back for the rest.
#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>

extern "C" ssize_t write(int fd, const void *buf, size_t count) {
  using write_fn = ssize_t (*)(int, const void *, size_t);
  static const auto real = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
  if (fd != 2 && count > 1) count = (count + 1) / 2;
  return real(fd, buf, count);
}
