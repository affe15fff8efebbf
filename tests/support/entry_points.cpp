#include "tests/support/entry_points.h"

#include "generic_iconv/iconv_common_impl.h"

namespace big5p_test {

const entry_points &linked_entry_points() {
  static const entry_points linked = {"linked",   _icv_open,     _icv_open_attr, _icv_iconv,
                                      _icv_close, _icv_iconvctl, _icv_iconvstr};
  return linked;
}

}  // namespace big5p_test
