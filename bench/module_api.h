// The entry points of a conversion module, loaded from its shared object at
// run time, as an iconv framework would load it.
#ifndef BENCH_MODULE_API_H
#define BENCH_MODULE_API_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

struct module_api {
  void *library = nullptr;
  void *(*open)(void) = nullptr;
  void *(*open_attr)(int conv_flags, void *reserved) = nullptr;
  size_t (*iconv)(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft) = nullptr;
  void (*close)(void *cd) = nullptr;
  int (*iconvctl)(void *cd, int request, void *arg) = nullptr;
  size_t (*iconvstr)(char *input, size_t *input_len, char *output, size_t *output_len,
                     int str_flags) = nullptr;
};

// Loads the module at path and looks up its six entry points. Returns false
// with a reason in *error when the file or an entry point is missing.
bool load_module(const std::string &path, module_api *api, std::string *error);

// The value that reports a failed open.
inline void *failed_handle() { return reinterpret_cast<void *>(static_cast<intptr_t>(-1)); }

}  // namespace bench

#endif
