/*
 * Runs a conversion handle over a string, in pieces or in one call, and gathers the result in a
 * stream_result. Both drivers go through call, which works on scratch buffers and turns the moved
 * pointers back into byte counts. Both then end with flush on the same handle, appending to the
 * same output.
 */
#include "tests/support/piecewise.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

namespace big5p_test {

namespace {

constexpr size_t FAILED = static_cast<size_t>(-1);

size_t ample(size_t input) { return input * 12 + 64; }

struct one_call {
  size_t result;
  int error;
  size_t consumed;
  size_t written;
};

one_call call(const entry_points &ep, void *cd, const std::string &pending, size_t room,
              std::string *output) {
  // One spare byte each: an empty piece must still be a non-null pointer,
  // which a null one would turn into a reset.
  std::vector<char> in(pending.size() + 1);
  pending.copy(in.data(), pending.size());
  std::vector<char> out(room + 1);
  char *in_ptr = in.data();
  size_t in_left = pending.size();
  char *out_ptr = out.data();
  size_t out_left = room;
  const size_t result = ep.iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  // errno is read on failure alone, since a successful call may leave an old value there.
  const int error = result == FAILED ? errno : 0;
  const auto written = static_cast<size_t>(out_ptr - out.data());
  output->append(out.data(), written);
  return {result, error, pending.size() - in_left, written};
}

bool flush(const entry_points &ep, void *cd, std::string *output) {
  std::vector<char> out(ample(0));
  char *out_ptr = out.data();
  size_t out_left = out.size();
  const size_t result = ep.iconv(cd, nullptr, nullptr, &out_ptr, &out_left);
  output->append(out.data(), static_cast<size_t>(out_ptr - out.data()));
  return result != FAILED;
}

}  // namespace

stream_result convert_stream(const entry_points &ep, void *cd, const std::string &input,
                             const std::function<size_t()> &next_piece,
                             const std::function<size_t()> &next_room) {
  stream_result r{"", 0, 0, false};
  size_t delivered = 0;
  size_t least_room = 0;  // after a call that could not write one character
  for (size_t calls = 0;; ++calls) {
    // Stops a stream whose pieces stay empty or whose handle consumes nothing: 10 input bytes
    // allow 705 calls.
    if (calls > 64 * input.size() + 64) throw std::runtime_error("the stream makes no progress");
    delivered = std::min(input.size(), delivered + next_piece());
    const bool all = delivered == input.size();
    // Unconsumed bytes come first: with 3 consumed and 5 delivered, this call gets bytes 3 and 4.
    const std::string pending = input.substr(r.consumed, delivered - r.consumed);
    const size_t room = std::max(next_room(), least_room);
    const one_call c = call(ep, cd, pending, room, &r.output);
    r.consumed += c.consumed;
    if (c.error == E2BIG && c.consumed == 0 && c.written == 0) {
      // Starting from no room, retries get at least 1, 2, then 4 bytes, even if next_room() gives
      // less.
      least_room = std::max<size_t>(room * 2, 1);
      continue;
    }
    least_room = 0;
    // EINVAL before the last piece means a character was split, so the loop goes on to deliver its
    // rest. E2BIG after the last piece still leaves input to convert.
    if (c.error == EILSEQ || (all && c.error != E2BIG)) {
      r.error = c.error;
      break;
    }
  }
  r.flush_failed = !flush(ep, cd, &r.output);
  return r;
}

stream_result convert_whole(const entry_points &ep, void *cd, const std::string &input) {
  stream_result r{"", 0, 0, false};
  const one_call c = call(ep, cd, input, ample(input.size()), &r.output);
  r.error = c.error;
  r.consumed = c.consumed;
  r.flush_failed = !flush(ep, cd, &r.output);
  return r;
}

}  // namespace big5p_test
