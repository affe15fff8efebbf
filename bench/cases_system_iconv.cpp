// The system C library's iconv, from BIG5 (or its alias CP950) to UCS-2BE.
#include <iconv.h>

#include <memory>

#include "bench/cases.h"
#include "bench/output_buffer.h"
#include "bench/units.h"

namespace bench {
namespace {

// iconv_open's failure value, also used here to mark a state that has no handle to close.
const iconv_t NO_CD = reinterpret_cast<iconv_t>(-1);
const size_t FAILED = static_cast<size_t>(-1);

struct system_state {
  iconv_t cd = NO_CD;
  size_t room = 0;  // of the shared output buffer
  char *output() const { return shared_output().data(); }
  size_t written = 0;
  // Frees the handle once both run and last_output are gone, since both closures share the state.
  ~system_state() {
    if (cd != NO_CD) iconv_close(cd);
  }
};

// Converts one whole input on cd; the output count, or -1.
long convert(iconv_t cd, const std::string &input, char *out, size_t room, size_t *written) {
  // iconv takes a pointer to non-const char but does not write to the input, so the const string
  // can be passed.
  char *in = const_cast<char *>(input.data());
  size_t in_left = input.size();
  size_t out_left = room;
  // On success iconv returns a count of inexact conversions, which may be above zero, so only
  // FAILED means an error. Unread input is treated as a failure too.
  if (iconv(cd, &in, &in_left, &out, &out_left) == FAILED || in_left != 0) return -1;
  // Flushes held-back output and returns cd to its initial state. That is what lets one handle
  // take string after string, and it must come before the output is measured.
  if (iconv(cd, nullptr, nullptr, &out, &out_left) == FAILED) return -1;
  *written = room - out_left;
  // *written is in bytes and the result in units: 10 bytes give 5. On failure *written is not
  // touched.
  return static_cast<long>(*written / 2);
}

}  // namespace

timed_case system_buffer(const char *from_code, std::string label, const std::string &input) {
  auto s = std::make_shared<system_state>();
  s->cd = iconv_open("UCS-2BE", from_code);
  s->room = take_room(output_room(input.size()));
  timed_case c = make_case(std::move(label), "glibc", static_cast<double>(input.size()));
  // Returns before the closures are set, so a case marked failed has no conversion to run.
  if (s->cd == NO_CD) {
    c.failed = true;
    c.failure = std::string("iconv_open(UCS-2BE, ") + from_code + ") failed";
    return c;
  }
  c.run = [s, &input]() -> long {
    return convert(s->cd, input, s->output(), s->room, &s->written);
  };
  c.last_output = [s] { return units_from_big_endian(s->output(), s->written); };
  return c;
}

// Opens and closes a handle for each string, so the cost of iconv_open weighs on short strings.
// from_code is kept as a pointer and must outlive the case.
timed_case system_strings_open_convert_close(const char *from_code, std::string label,
                                             const std::vector<std::string> &strings) {
  auto s = std::make_shared<system_state>();
  s->room = take_room(largest_output(strings));
  timed_case c = make_case(std::move(label), "glibc", static_cast<double>(strings.size()));
  c.run = [s, &strings, from_code]() -> long {
    long units = 0;
    for (const auto &str : strings) {
      const iconv_t cd = iconv_open("UCS-2BE", from_code);
      if (cd == NO_CD) return -1;
      // A local count is enough, since this case sets no last_output that would need it later.
      size_t written = 0;
      const long r = convert(cd, str, s->output(), s->room, &written);
      // Closed before the result is looked at, so a failed conversion does not leak the handle.
      iconv_close(cd);
      if (r < 0) return -1;
      units += r;
    }
    return units;
  };
  return c;
}

// The counterpart of the case above: the handle is opened once, outside the timing, and convert
// leaves it reset after each string it converts.
timed_case system_strings_one_handle(const char *from_code, std::string label,
                                     const std::vector<std::string> &strings) {
  auto s = std::make_shared<system_state>();
  s->cd = iconv_open("UCS-2BE", from_code);
  s->room = take_room(largest_output(strings));
  timed_case c = make_case(std::move(label), "glibc", static_cast<double>(strings.size()));
  c.run = [s, &strings]() -> long {
    long units = 0;
    for (const auto &str : strings) {
      size_t written = 0;
      const long r = convert(s->cd, str, s->output(), s->room, &written);
      if (r < 0) return -1;
      units += r;
    }
    return units;
  };
  return c;
}

timed_case system_open_close(const char *from_code, std::string label) {
  timed_case c = make_case(std::move(label), "glibc", 1);
  // The work is one open and close pair without any conversion, so the result is 1 when the open
  // succeeds.
  c.run = [from_code]() -> long {
    const iconv_t cd = iconv_open("UCS-2BE", from_code);
    if (cd == NO_CD) return -1;
    iconv_close(cd);
    return 1;
  };
  return c;
}

}  // namespace bench
