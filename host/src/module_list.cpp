// Listing the modules of a directory: regular files (or links to them)
// <from>%<to>.so whose two names would be accepted by iconv_open.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "big5p/host.h"
#include "big5p_pair_names.h"  // generated: the build's list of pairs

namespace big5p::host {

// Gathers module pairs from two independent sources, as list_modules derives them from the file
// names in a directory and built_pairs copies a list compiled in; neither loads a module, so a
// listed pair may still fail to open.
std::vector<module_pair> list_modules(const std::string &dir) {
  std::vector<module_pair> pairs;
  std::unique_ptr<DIR, int (*)(DIR *)> d(opendir(dir.c_str()), closedir);
  if (!d) return pairs;
  const std::string suffix = ".so";
  while (const dirent *e = readdir(d.get())) {
    std::string name = e->d_name;
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    name.resize(name.size() - suffix.size());
    // The first '%' splits the name, so A%B%C.so gives A and B%C, and check_code_name refuses the
    // second.
    const auto sep = name.find('%');
    if (sep == std::string::npos) continue;
    module_pair pair{name.substr(0, sep), name.substr(sep + 1)};
    if (!check_code_name(pair.fromcode) || !check_code_name(pair.tocode)) continue;
    struct stat st;
    // Flags of 0 follow links, so a dangling link fails here and is skipped; d_name still has the
    // suffix cut from name.
    if (fstatat(dirfd(d.get()), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
      pairs.push_back(std::move(pair));
  }
  // readdir promises no order, so sorting keeps the result repeatable.
  std::sort(pairs.begin(), pairs.end(), [](const module_pair &a, const module_pair &b) {
    return a.fromcode != b.fromcode ? a.fromcode < b.fromcode : a.tocode < b.tocode;
  });
  return pairs;
}

std::vector<module_pair> built_pairs() {
  struct names {
    const char *from;
    const char *to;
  };
  static const names PAIRS[] = {BIG5P_PAIR_NAMES};
  std::vector<module_pair> pairs;
  for (const names &p : PAIRS) pairs.push_back({p.from, p.to});
  return pairs;
}

}  // namespace big5p::host
