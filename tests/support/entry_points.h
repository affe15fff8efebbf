// The six entry points of a conversion module as a table of function
// pointers, so that a test can drive either the code linked into the test
// program or a module loaded at run time through the same calls.
#ifndef TESTS_SUPPORT_ENTRY_POINTS_H
#define TESTS_SUPPORT_ENTRY_POINTS_H

#include <cstddef>

namespace big5p_test {

struct entry_points {
  const char *name;  // "linked" or "loaded", for test names and messages
  void *(*open)(void);
  void *(*open_attr)(int conv_flags, void *reserved);
  size_t (*iconv)(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
  void (*close)(void *cd);
  int (*iconvctl)(void *cd, int request, void *arg);
  size_t (*iconvstr)(char *input, size_t *input_len, char *output, size_t *output_len,
                     int str_flags);
};

// The entry points of the module code linked statically into the test.
const entry_points &linked_entry_points();

}  // namespace big5p_test

#endif
