// Calls into the loaded module (BIG5+%UCS-2BE.so from BIG5P_MODULE_DIR) with
// input and output in heap blocks of exactly the sizes the module is told,
// so that a sanitizer build catches any access past them.
#ifndef TESTS_RELIABILITY_MODULE_CALLS_H
#define TESTS_RELIABILITY_MODULE_CALLS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace big5p_reliability {

// A handle opened with _icv_open_attr(flags) and closed at the end of scope.
class handle {
 public:
  explicit handle(uint32_t flags);
  ~handle();
  handle(const handle &) = delete;
  handle &operator=(const handle &) = delete;
  void *get() const { return cd_; }

 private:
  void *cd_;
};

struct call_outcome {
  bool failed;  // the call returned -1
  int error;    // errno after a failed call, else 0
  std::string written;
  size_t consumed;
};

// One conversion call over input with room bytes of output space.
call_outcome convert(void *cd, const std::string &input, size_t room);
// One flushing reset with room bytes of output space.
call_outcome flush(void *cd, size_t room);
// One _icv_iconvstr call.
call_outcome convert_one_shot(const std::string &input, size_t room, int str_flags);

}  // namespace big5p_reliability

#endif
