// The benchmark cases, one builder per converter and way of calling it. Each
// builder returns a timed_case whose run() converts the whole input once (or
// does one open+close) and returns the count of UTF-16 code units written.
#ifndef BENCH_CASES_H
#define BENCH_CASES_H

#include <string>
#include <vector>

#include "bench/module_api.h"
#include "bench/timing.h"

namespace bench {

// How our module meets illegal input in a large buffer: with a policy flag
// given at open, or with none, the caller skipping one byte at each EILSEQ
// and calling again (what an application without a policy does).
enum class illegal_handling { policy_flags, caller_skips_byte };

// Our module, one handle, the whole buffer in one call (plus the caller's
// restarts after EILSEQ).
timed_case ours_buffer(const module_api &api, std::string label, const std::string &input,
                       int conv_flags, illegal_handling handling);
// Our module, every string through _icv_iconvstr.
timed_case ours_iconvstr(const module_api &api, std::string label,
                         const std::vector<std::string> &strings);
// Our module, one handle kept open, every string converted and the handle reset.
timed_case ours_strings_one_handle(const module_api &api, std::string label,
                                   const std::vector<std::string> &strings);
timed_case ours_open_close(const module_api &api, std::string label);

// Our module through the host layer (module directory from BIG5P_MODULE_DIR).
timed_case host_buffer(std::string label, const std::string &input, int conv_flags,
                       illegal_handling handling);
timed_case host_iconvstr(std::string label, const std::vector<std::string> &strings);
timed_case host_open_close(std::string label);

// The system iconv, from_code to UCS-2BE.
timed_case system_buffer(const char *from_code, std::string label, const std::string &input);
timed_case system_strings_open_convert_close(const char *from_code, std::string label,
                                             const std::vector<std::string> &strings);
timed_case system_strings_one_handle(const char *from_code, std::string label,
                                     const std::vector<std::string> &strings);
timed_case system_open_close(const char *from_code, std::string label);

// ICU, with one of its converters: its own Big5, or BIG5+ as the converter
// built from icu/big5plus.ucm (found through ICU_DATA).
constexpr const char *ICU_BIG5 = "windows-950-2000";
constexpr const char *ICU_BIG5PLUS = "big5plus";
timed_case icu_convert_buffer(const char *converter, std::string label, const std::string &input);
timed_case icu_to_uchars_buffer(const char *converter, std::string label, const std::string &input);
timed_case icu_convert_strings(const char *converter, std::string label,
                               const std::vector<std::string> &strings);
timed_case icu_to_uchars_strings(const char *converter, std::string label,
                                 const std::vector<std::string> &strings);
timed_case icu_open_close(const char *converter, std::string label);

// encoding_rs's Big5 decoder through the C interface of bench/encoding_rs.
// Returns false with a reason when its library cannot be loaded.
bool load_encoding_rs(const std::string &path, std::string *why);
timed_case encoding_rs_buffer(std::string label, const std::string &input);
timed_case encoding_rs_strings(std::string label, const std::vector<std::string> &strings);

// The other direction, from UCS-2BE: our UCS-2BE -> BIG5+ module, the system
// iconv to to_code, ICU ucnv_fromUChars to one of its converters (from the
// same text as native UTF-16). The work is the UCS-2BE input's bytes.
timed_case ours_reverse_buffer(const module_api &api, std::string label, const std::string &input);
timed_case system_reverse_buffer(const char *to_code, std::string label, const std::string &input);
timed_case icu_from_uchars_buffer(const char *converter, std::string label,
                                  const std::string &input);

// The dynamic loader alone: dlopen(path, RTLD_LAZY) and dlclose.
timed_case loader_open_close(const std::string &path, std::string label);

}  // namespace bench

#endif
