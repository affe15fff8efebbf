// The readable message of the host layer's last failure, per thread.
#ifndef BIG5P_HOST_LAST_ERROR_H
#define BIG5P_HOST_LAST_ERROR_H

#include <string>
#include <string_view>

namespace big5p::host::detail {

// Records message as the calling thread's last error and sets errno to
// error_number.
void fail(int error_number, std::string message);

// A name as it can be shown in a message: quoted, control bytes and bytes
// above 0x7E as \xNN, cut after a reasonable length.
std::string quoted(std::string_view name);

}  // namespace big5p::host::detail

#endif
