// Calls into a loaded module (BIG5+%UCS-2BE.so, UCS-2BE%BIG5+.so,
// BIG5+%UTF-8.so or UTF-8%BIG5+.so from BIG5P_MODULE_DIR) with input and output in heap blocks of
// exactly the sizes the module is told, so that a sanitizer build catches any access past them.
#ifndef TESTS_RELIABILITY_MODULE_CALLS_H
#define TESTS_RELIABILITY_MODULE_CALLS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/reliability/reference_model.h"
#include "tests/support/entry_points.h"

namespace big5p_reliability {

// The file name of a module, and the module loaded.
const char *module_file(big5p_reference::direction d);
const big5p_test::entry_points &module_of(big5p_reference::direction d);

// A handle opened with _icv_open_attr(flags) and closed at the end of scope.
class handle {
 public:
  explicit handle(uint32_t flags,
                  big5p_reference::direction d = big5p_reference::direction::forward);
  ~handle();
  handle(const handle &) = delete;
  handle &operator=(const handle &) = delete;
  void *get() const { return cd_; }
  const big5p_test::entry_points &module() const { return module_; }

 private:
  const big5p_test::entry_points &module_;
  void *cd_;
};

struct call_outcome {
  bool failed;  // the call returned -1
  int error;    // errno after a failed call, else 0
  std::string written;
  size_t consumed;
  size_t result = 0;  // the return value of a call that did not fail
};

// One conversion call over input with room bytes of output space.
call_outcome convert(const handle &cd, const std::string &input, size_t room);
// One flushing reset with room bytes of output space.
call_outcome flush(const handle &cd, size_t room);
// One _icv_iconvstr call.
call_outcome convert_one_shot(const std::string &input, size_t room, int str_flags,
                              big5p_reference::direction d = big5p_reference::direction::forward);

}  // namespace big5p_reliability

#endif
