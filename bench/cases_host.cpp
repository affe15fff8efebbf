// Our module through the project's host layer (big5p_host), the way a
// program that uses the layer calls it: iconv_open loads the module, iconv
// forwards to its _icv_iconv.
#include <cerrno>
#include <memory>

#include "bench/cases.h"
#include "bench/output_buffer.h"
#include "bench/units.h"
#include "big5p/host.h"

namespace bench {
namespace {

namespace host = big5p::host;

constexpr const char *FROM = "BIG5+";
constexpr const char *TO = "UCS-2BE";

struct host_state {
  // The failed value doubles as "nothing open": host_iconvstr leaves it so, and the destructor
  // then has nothing to close.
  host::handle cd = host::failed_handle();
  size_t room = 0;  // of the shared output buffer
  char *output() const { return shared_output().data(); }
  size_t written = 0;
  // Runs when the last closure sharing the state goes away, so the handle stays open from one
  // timed run to the next.
  ~host_state() {
    if (cd != host::failed_handle()) host::iconv_close(cd);
  }
};

}  // namespace

timed_case host_buffer(std::string label, const std::string &input, int conv_flags,
                       illegal_handling handling) {
  auto s = std::make_shared<host_state>();
  s->cd = host::iconv_open_attr(TO, FROM, conv_flags);
  s->room = take_room(output_room(input.size()));
  timed_case c = make_case(std::move(label), "ours", static_cast<double>(input.size()));
  // A failed open is recorded in the case and returned early, before run and last_output are set.
  if (s->cd == host::failed_handle()) {
    c.failed = true;
    c.failure = std::string("host iconv_open_attr failed: ") + host::last_error();
    return c;
  }
  c.run = [s, &input, handling]() -> long {
    // With all arguments null, iconv puts the handle back in its initial state, so a run that
    // stopped halfway cannot affect the next one.
    host::iconv(s->cd, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(input.data());
    size_t in_left = input.size();
    char *out = s->output();
    size_t out_left = s->room;
    // iconv moves in and out past what it has converted, so after a skipped byte the next call
    // carries on from there and output already written is kept.
    while (host::iconv(s->cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) {
      // Only an illegal sequence can be skipped, and only when the caller asked for that. A full
      // output buffer (E2BIG) or a character cut off at the end of the input (EINVAL) fails the
      // run.
      if (handling != illegal_handling::caller_skips_byte || errno != EILSEQ) return -1;
      // in points at the illegal byte, so at least one byte is left and in_left cannot wrap. With
      // 5 bytes and the illegal one at index 2, in_left goes from 3 to 2.
      ++in;
      --in_left;
    }
    s->written = s->room - out_left;
    // UCS-2 takes two bytes per unit, so 6 bytes written count as 3.
    return static_cast<long>(s->written / 2);
  };
  c.last_output = [s] { return units_from_big_endian(s->output(), s->written); };
  return c;
}

timed_case host_iconvstr(std::string label, const std::vector<std::string> &strings) {
  auto s = std::make_shared<host_state>();
  s->room = take_room(largest_output(strings));
  timed_case c = make_case(std::move(label), "ours", static_cast<double>(strings.size()));
  c.run = [s, &strings]() -> long {
    long units = 0;
    for (const auto &str : strings) {
      size_t in_left = str.size();
      size_t out_left = s->room;
      // The names are passed on each call and no handle is kept in the state, so whatever setup
      // the call needs is part of the timed work. Each string overwrites the output of the one
      // before.
      if (host::iconvstr(TO, FROM, const_cast<char *>(str.data()), &in_left, s->output(), &out_left,
                         0) == static_cast<size_t>(-1))
        return -1;
      units += static_cast<long>((s->room - out_left) / 2);
    }
    return units;
  };
  return c;
}

timed_case host_open_close(std::string label) {
  timed_case c = make_case(std::move(label), "ours", 1);
  c.run = []() -> long {
    const host::handle cd = host::iconv_open(TO, FROM);
    if (cd == host::failed_handle()) return -1;
    host::iconv_close(cd);
    return 1;
  };
  return c;
}

}  // namespace bench
