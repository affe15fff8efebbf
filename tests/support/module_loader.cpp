#include "tests/support/module_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace big5p_test {

namespace {

template <typename F>
void resolve(void *handle, const std::string &path, const char *symbol, F *fn) {
  dlerror();
  void *address = dlsym(handle, symbol);
  if (address == nullptr) throw std::runtime_error(path + ": no entry point " + symbol);
  std::memcpy(fn, &address, sizeof(address));
}

}  // namespace

entry_points load_entry_points(const std::string &path) {
  // RTLD_LOCAL keeps the module's symbols out of the global scope, so that
  // they cannot stand in for the test program's own (or the other way round).
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *why = dlerror();
    throw std::runtime_error("cannot load " + path + ": " + (why ? why : "unknown error"));
  }
  entry_points ep{};
  ep.name = "loaded";
  resolve(handle, path, "_icv_open", &ep.open);
  resolve(handle, path, "_icv_open_attr", &ep.open_attr);
  resolve(handle, path, "_icv_iconv", &ep.iconv);
  resolve(handle, path, "_icv_close", &ep.close);
  resolve(handle, path, "_icv_iconvctl", &ep.iconvctl);
  resolve(handle, path, "_icv_iconvstr", &ep.iconvstr);
  return ep;
}

const entry_points &loaded_module(const char *file_name) {
  // Entries never move once inserted, so the references handed out stay
  // valid; the lock makes a first load from several threads safe.
  static std::mutex lock;
  static std::map<std::string, entry_points> loaded;
  const std::lock_guard<std::mutex> guard(lock);
  auto found = loaded.find(file_name);
  if (found != loaded.end()) return found->second;
  const char *dir = std::getenv("BIG5P_MODULE_DIR");
  if (dir == nullptr || *dir == '\0')
    throw std::runtime_error("BIG5P_MODULE_DIR is not set (run the test through ctest)");
  return loaded.emplace(file_name, load_entry_points(std::string(dir) + "/" + file_name))
      .first->second;
}

const entry_points &loaded_module() { return loaded_module(FORWARD_MODULE); }

}  // namespace big5p_test
