// Our module, loaded as the shared object, driven through its entry points.
#include <cerrno>
#include <memory>

#include "bench/cases.h"
#include "bench/output_buffer.h"
#include "bench/units.h"

namespace bench {
namespace {

struct handle_and_output {
  // A copy of the entry points, needed for as long as the state lives because the destructor
  // closes the handle through it.
  module_api api;
  void *cd = nullptr;
  size_t room = 0;  // of the shared output buffer
  char *output() const { return shared_output().data(); }
  size_t written = 0;
  // Two values mean there is nothing to close: null when the case opened no handle, as in
  // ours_iconvstr, and failed_handle() when the open failed.
  ~handle_and_output() {
    if (cd != nullptr && cd != failed_handle()) api.close(cd);
  }
};

// The closure shares ownership of the state, but the bytes lie in the buffer that the cases share.
// It must be called before another case runs and overwrites them.
std::function<std::u16string()> output_of(const std::shared_ptr<handle_and_output> &s) {
  return [s] { return units_from_big_endian(s->output(), s->written); };
}

// The room needed by the largest string.
}  // namespace

// input is held by reference and must outlive the case. The handle is opened here, outside the
// timed closure.
timed_case ours_buffer(const module_api &api, std::string label, const std::string &input,
                       int conv_flags, illegal_handling handling) {
  auto s = std::make_shared<handle_and_output>();
  s->api = api;
  s->cd = api.open_attr(conv_flags, nullptr);
  s->room = take_room(output_room(input.size()));
  timed_case c = make_case(std::move(label), "ours", static_cast<double>(input.size()));
  if (s->cd == failed_handle()) {
    c.failed = true;
    c.failure = "_icv_open_attr failed";
    return c;
  }
  c.run = [s, &input, handling]() -> long {
    // Resets the handle, so state left by a run that returned early does not leak into this one.
    s->api.iconv(s->cd, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(input.data());
    size_t in_left = input.size();
    char *out = s->output();
    size_t out_left = s->room;
    while (s->api.iconv(s->cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) {
      // errno must be read straight after the failed call. Anything but EILSEQ, such as a full
      // buffer or a truncated last character, ends the run even when skipping is allowed.
      if (handling != illegal_handling::caller_skips_byte || errno != EILSEQ) return -1;
      // Steps over a single byte, not a whole two-byte code, so the byte after it is tried as the
      // start of a character.
      ++in;
      --in_left;
    }
    s->written = s->room - out_left;
    return static_cast<long>(s->written / 2);
  };
  c.last_output = output_of(s);
  return c;
}

timed_case ours_iconvstr(const module_api &api, std::string label,
                         const std::vector<std::string> &strings) {
  auto s = std::make_shared<handle_and_output>();
  s->api = api;
  s->room = take_room(largest_output(strings));
  timed_case c = make_case(std::move(label), "ours", static_cast<double>(strings.size()));
  c.run = [s, &strings]() -> long {
    long units = 0;
    for (const auto &str : strings) {
      size_t in_left = str.size();
      size_t out_left = s->room;
      // Needs no handle, so cd stays null. The room and input counters are set afresh for each
      // string because the call updates them.
      if (s->api.iconvstr(const_cast<char *>(str.data()), &in_left, s->output(), &out_left, 0) ==
          static_cast<size_t>(-1))
        return -1;
      units += static_cast<long>((s->room - out_left) / 2);
    }
    return units;
  };
  return c;
}

// Opens one handle for the whole list, so the difference from ours_iconvstr shows what the
// per-call work of iconvstr costs.
timed_case ours_strings_one_handle(const module_api &api, std::string label,
                                   const std::vector<std::string> &strings) {
  auto s = std::make_shared<handle_and_output>();
  s->api = api;
  s->cd = api.open();
  s->room = take_room(largest_output(strings));
  timed_case c = make_case(std::move(label), "ours", static_cast<double>(strings.size()));
  c.run = [s, &strings]() -> long {
    long units = 0;
    for (const auto &str : strings) {
      char *in = const_cast<char *>(str.data());
      size_t in_left = str.size();
      char *out = s->output();
      size_t out_left = s->room;
      if (s->api.iconv(s->cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) return -1;
      // Null input with a real output buffer writes out anything the handle still holds and
      // returns it to its initial state. It must come before units is added up, so that such
      // output is counted, and before the next string, which would otherwise start in this one's
      // state.
      s->api.iconv(s->cd, nullptr, nullptr, &out, &out_left);
      units += static_cast<long>((s->room - out_left) / 2);
    }
    return units;
  };
  return c;
}

timed_case ours_open_close(const module_api &api, std::string label) {
  timed_case c = make_case(std::move(label), "ours", 1);
  // api is captured by value, so the closure does not depend on the caller's object.
  c.run = [api]() -> long {
    void *cd = api.open();
    if (cd == failed_handle()) return -1;
    api.close(cd);
    return 1;
  };
  return c;
}

}  // namespace bench
