// The host layer: finds, loads and drives iconv conversion modules, the
// shared objects named <FROMCODE>%<TOCODE>.so that export the _icv_* entry
// points (for example BIG5+%UCS-2BE.so).
//
// The calls follow the shape of POSIX iconv_open / iconv / iconv_close: a
// failed open returns failed_handle() with errno set, a failed conversion
// returns (size_t)-1 with errno set. After any failure, last_error() gives a
// readable message for the calling thread.
//
// Where modules are looked for: the directory named by the environment
// variable BIG5P_MODULE_DIR when it is set and not empty, else the directory
// chosen when the library was built (the installed module directory).
//
// Each open handle loads its module with its own dlopen() and releases it
// with dlclose() after the module's handle is closed, so handles are
// independent of each other and of the threads that use them; the dynamic
// loader counts the references, so the object is mapped once.
#ifndef BIG5P_HOST_H
#define BIG5P_HOST_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace big5p::host {

// Behaviour bits of a handle's flag word (iconv_open_attr, CTL_SET_FLAGS).
inline constexpr int SKIP_NUL = 0x0001;
inline constexpr int ILLEGAL_REPLACE_CHARS = 0x0002;
inline constexpr int ILLEGAL_DISCARD = 0x0100;
inline constexpr int ILLEGAL_REPLACE_HEX = 0x0200;
inline constexpr int ILLEGAL_RESTORE_HEX = 0x0400;
inline constexpr int NON_ID_DISCARD = 0x0800;
inline constexpr int NON_ID_REPLACE_HEX = 0x1000;
inline constexpr int NON_ID_RESTORE_HEX = 0x2000;
inline constexpr int NON_ID_TRANSLITERATE = 0x4000;

// Request codes of iconvctl.
inline constexpr int CTL_GET_FLAGS = 1;
inline constexpr int CTL_GET_DISCARD = 2;
inline constexpr int CTL_GET_TRANSLITERATE = 3;
inline constexpr int CTL_SET_FLAGS = 4;
inline constexpr int CTL_SET_DISCARD = 5;
inline constexpr int CTL_SET_TRANSLITERATE = 6;
inline constexpr int CTL_GET_RESERVED = 7;

// The environment variable that overrides the module directory.
inline constexpr const char *MODULE_DIR_VARIABLE = "BIG5P_MODULE_DIR";
// Longest code name accepted, in bytes.
inline constexpr std::size_t MAX_CODE_NAME_LENGTH = 64;

// An open conversion: the loaded module and the module's own handle.
struct conversion;
using handle = conversion *;

// The value a failed open returns: all bits set, as iconv_open's (iconv_t)-1.
handle failed_handle();

// Opens a conversion from fromcode to tocode by loading
// <module dir>/<fromcode>%<tocode>.so, each name as canonical_code_name
// gives it. On failure returns failed_handle()
// with errno:
//   EINVAL  a code name is not acceptable (see check_code_name), or there is
//           no module for the pair;
//   ELIBBAD the module file cannot be loaded or lacks a required entry point
//           (_icv_open, _icv_iconv, _icv_close);
//   ENOSYS  (iconv_open_attr only) the module has no _icv_open_attr;
//   any other value: the module's own open failed with it (ENOMEM).
handle iconv_open(std::string_view tocode, std::string_view fromcode);
// The same, with the handle's flag word set at open (_icv_open_attr).
handle iconv_open_attr(std::string_view tocode, std::string_view fromcode, int conv_flags);

// Converts, or resets when inbuf or *inbuf is null: the module's _icv_iconv
// with the POSIX iconv contract. A null or failed handle gives -1, EBADF.
std::size_t iconv(handle cd, char **inbuf, std::size_t *inbytesleft, char **outbuf,
                  std::size_t *outbytesleft);

// Closes the module's handle, then releases the module. Returns 0, or -1 with
// EBADF for a null or failed handle.
int iconv_close(handle cd);

// The module's _icv_iconvctl: reads or changes the handle's behaviour flags.
// -1 with ENOSYS when the module has none; EBADF for a null or failed handle.
int iconvctl(handle cd, int request, int *arg);

// One-shot conversion of a whole string through the module's _icv_iconvstr,
// without a handle: the module is loaded for the call and released after it.
// Failures to load are reported as by iconv_open (result -1, counts
// untouched); -1 with ENOSYS when the module has no _icv_iconvstr.
std::size_t iconvstr(std::string_view tocode, std::string_view fromcode, char *input,
                     std::size_t *input_len, char *output, std::size_t *output_len, int str_flags);

// The message of the last failure of this library in the calling thread.
const char *last_error();

// Whether a code name may be used to build a module file name: 1 to
// MAX_CODE_NAME_LENGTH bytes, no NUL, no '/', no leading '.', no '%' (it
// separates the two names) and no control character. On refusal, *why (if
// given) says what is wrong.
bool check_code_name(std::string_view name, std::string *why = nullptr);

// The name module files use for the encoding called name: one of the
// names known for each encoding of the modules (modules/encoding_names.h),
// matched as iconv matches names, without regard to case and with hyphens
// optional ("utf8", "Big5-Plus", "BIG5PLUS" are "UTF-8" and "BIG5+"); any
// other name as it is. iconv_open, iconv_open_attr and iconvstr look
// modules up by these names.
std::string canonical_code_name(std::string_view name);

// The directory modules are looked for in, as iconv_open would use it now.
std::string module_dir();
// The directory chosen when the library was built, used when
// BIG5P_MODULE_DIR is not set.
std::string default_module_dir();

// The pairs of the modules in dir (files <from>%<to>.so with acceptable
// names), sorted.
struct module_pair {
  std::string fromcode;
  std::string tocode;
};
std::vector<module_pair> list_modules(const std::string &dir);

// The pairs this build makes modules for (its list of pairs), in the order
// of that list, whether or not their files are in a module directory.
std::vector<module_pair> built_pairs();

}  // namespace big5p::host

#endif
