// The dynamic loader alone, to show what the transliteration-module load at
// every open costs.
#include <dlfcn.h>

#include "bench/cases.h"

namespace bench {

timed_case loader_open_close(const std::string &path, std::string label) {
  timed_case c = make_case(std::move(label), "loader", 1);
  c.run = [path]() -> long {
    void *h = dlopen(path.c_str(), RTLD_LAZY);
    if (h != nullptr) dlclose(h);
    return 1;
  };
  return c;
}

}  // namespace bench
