/*
 * Gathers the linked module's entry points in one table, built on first use, and runs the
 * convert_once that takes only flags through it.
 */
#include "tests/support/entry_points.h"

#include "generic_iconv/iconv_common_impl.h"
#include "tests/support/conversion.h"

namespace big5p_test {

const entry_points &linked_entry_points() {
  static const entry_points linked = {"linked",   _icv_open,     _icv_open_attr, _icv_iconv,
                                      _icv_close, _icv_iconvctl, _icv_iconvstr};
  return linked;
}

call_result convert_once(int flags, const std::string &input) {
  return convert_once(linked_entry_points(), flags, input);
}

}  // namespace big5p_test
