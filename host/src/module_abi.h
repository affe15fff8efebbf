// The entry points a conversion module exports, as function-pointer types of
// the host layer's own. Their shapes are those the module's header declares;
// a test checks that they agree.
#ifndef BIG5P_HOST_MODULE_ABI_H
#define BIG5P_HOST_MODULE_ABI_H

#include <cstddef>

namespace big5p::host::detail {

using icv_open_fn = void *(*)(void);
using icv_open_attr_fn = void *(*)(int conv_flags, void *reserved);
using icv_iconv_fn = std::size_t (*)(void *cd, char **inbuf, std::size_t *inbytesleft,
                                     char **outbuf, std::size_t *outbytesleft);
using icv_close_fn = void (*)(void *cd);
using icv_iconvctl_fn = int (*)(void *cd, int request, void *arg);
using icv_iconvstr_fn = std::size_t (*)(char *input, std::size_t *input_len, char *output,
                                        std::size_t *output_len, int str_flags);

// The entry points of one loaded module. The first three are required; the
// others are null when the module does not export them.
struct entry_points {
  icv_open_fn open = nullptr;
  icv_iconv_fn iconv = nullptr;
  icv_close_fn close = nullptr;
  icv_open_attr_fn open_attr = nullptr;
  icv_iconvctl_fn iconvctl = nullptr;
  icv_iconvstr_fn iconvstr = nullptr;
};

// The handle value by which a module reports a failed open.
inline void *module_failed_handle() { return reinterpret_cast<void *>(~std::size_t{0}); }

}  // namespace big5p::host::detail

#endif
