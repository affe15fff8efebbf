// encoding_rs's Big5 decoder (to native UTF-16), through the C interface of
// the cdylib built from bench/encoding_rs.
#include <dlfcn.h>

#include <cstring>
#include <memory>

#include "bench/cases.h"
#include "bench/output_buffer.h"
#include "bench/units.h"

namespace bench {
namespace {

using decode_fn = long (*)(const unsigned char *src, size_t src_len, char16_t *dst, size_t dst_cap);
// Stays null until load_encoding_rs succeeds. decode calls through it without a check, so a case
// may run only after a successful load.
decode_fn big5_to_utf16 = nullptr;

struct rs_state {
  size_t room = 0;  // units of the shared output buffer
  char16_t *output() const { return reinterpret_cast<char16_t *>(shared_output().data()); }
  size_t written = 0;
};

// A negative result is passed on and leaves written alone, so written still describes the last
// successful run.
long decode(rs_state &s, const std::string &input) {
  const long n = big5_to_utf16(reinterpret_cast<const unsigned char *>(input.data()), input.size(),
                               s.output(), s.room);
  if (n >= 0) s.written = static_cast<size_t>(n);
  return n;
}

}  // namespace

bool load_encoding_rs(const std::string &path, std::string *why) {
  // RTLD_NOW resolves the library's functions here, so a missing dependency shows up as a load
  // failure and not in the middle of a timed run. The library is not closed on success, because
  // the stored function pointer points into it.
  void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    *why = "not built (" + path +
           " is missing; scripts/bench.sh builds it where cargo and "
           "librust-encoding-rs-dev are installed)";
    return false;
  }
  void *symbol = dlsym(library, "bench_encoding_rs_big5_to_utf16");
  if (symbol == nullptr) {
    *why = path + " has no bench_encoding_rs_big5_to_utf16";
    return false;
  }
  // dlsym gives an object pointer. Copying its bytes avoids a cast to a function pointer and
  // relies on both having the same size.
  std::memcpy(&big5_to_utf16, &symbol, sizeof(symbol));
  return true;
}

// The closure keeps a reference to input, so the string must outlive the case.
timed_case encoding_rs_buffer(std::string label, const std::string &input) {
  auto s = std::make_shared<rs_state>();
  // take_room counts bytes while the decoder's capacity counts UTF-16 units, hence the halving:
  // 400 bytes are room for 200 units.
  s->room = take_room(output_room(input.size())) / 2;
  timed_case c = make_case(std::move(label), "encoding_rs", static_cast<double>(input.size()));
  c.run = [s, &input]() -> long { return decode(*s, input); };
  c.last_output = [s] { return std::u16string(s->output(), s->written); };
  return c;
}

timed_case encoding_rs_strings(std::string label, const std::vector<std::string> &strings) {
  auto s = std::make_shared<rs_state>();
  size_t most = 0;
  for (const auto &str : strings) most = std::max(most, output_room(str.size()) / 2);
  // most is in units, so it is doubled to ask for bytes and the answer is halved again.
  s->room = take_room(2 * most) / 2;
  timed_case c = make_case(std::move(label), "encoding_rs", static_cast<double>(strings.size()));
  c.run = [s, &strings]() -> long {
    long units = 0;
    for (const auto &str : strings) {
      const long r = decode(*s, str);
      if (r < 0) return -1;
      units += r;
    }
    return units;
  };
  return c;
}

}  // namespace bench
