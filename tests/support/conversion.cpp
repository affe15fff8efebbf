/*
 * Converts between hex text and bytes, and makes single conversion or flush calls whose outcome
 * comes back as one value. Each such call ends in run, which owns the input and output buffers for
 * the length of the call and goes through a table of entry points. The overloads without a table
 * use ENGINE_CALLS, which has only a conversion function, so their caller opens and closes the
 * handle.
 */
#include "tests/support/conversion.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "generic_iconv/generic_iconv.h"

namespace big5p_test {

std::string from_hex(const std::string &hex) {
  std::string out;
  std::string digits;
  for (char c : hex) {
    if (c == ' ') continue;
    digits += c;
    if (digits.size() == 2) {
      out += static_cast<char>(std::stoi(digits, nullptr, 16));
      digits.clear();
    }
  }
  // A digit without a partner is refused, not dropped: "41 A" throws. Spaces never end a pair, so
  // "4 1" reads as 41.
  if (!digits.empty()) throw std::invalid_argument("odd number of hex digits: " + hex);
  return out;
}

std::string to_hex(const std::string &bytes) {
  std::string out;
  char pair[4];
  // The unsigned type matters: a negative char would print as FFFFFFA4 for A4, cut to "FFF" by the
  // buffer.
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof(pair), "%02X", c);
    if (!out.empty()) out += ' ';
    out += pair;
  }
  return out;
}

std::string ucs2be(const std::string &ascii) {
  std::string out;
  for (char c : ascii) {
    out += '\0';
    out += c;
  }
  return out;
}

namespace {

// A null input makes the call a flush: consumed and in_left are then 0, since in_ptr never moves.
call_result run(const entry_points &ep, void *cd, const std::string *input, size_t room) {
  // One spare byte each, so that an empty input is still a non-null pointer
  // (a null one would make the call a reset) and stray writes are visible.
  const size_t in_size = input ? input->size() : 0;
  std::vector<char> in(in_size + 1);
  if (input) input->copy(in.data(), in_size);
  std::vector<char> out(room + 1);
  char *in_ptr = in.data();
  size_t in_left = in_size;
  char *out_ptr = out.data();
  size_t out_left = room;
  errno = 0;
  const size_t result = input ? ep.iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left)
                              : ep.iconv(cd, nullptr, nullptr, &out_ptr, &out_left);
  // errno counts only after a result of -1; whatever a successful call leaves there is reported as
  // 0.
  const int error = result == static_cast<size_t>(-1) ? errno : 0;
  return {result,
          error,
          std::string(out.data(), static_cast<size_t>(out_ptr - out.data())),
          static_cast<size_t>(in_ptr - in.data()),
          in_left,
          out_left};
}

}  // namespace

call_result convert(const entry_points &ep, void *cd, const std::string &input, size_t room) {
  return run(ep, cd, &input, room);
}

call_result flush(const entry_points &ep, void *cd, size_t room) {
  return run(ep, cd, nullptr, room);
}

call_result convert_once(const entry_points &ep, int flags, const std::string &input) {
  void *cd = ep.open_attr(flags, nullptr);
  if (cd == reinterpret_cast<void *>(-1)) throw std::runtime_error("open failed");
  // Twelve output bytes for each input byte and 16 more: 3 bytes of input get 52, and empty input
  // still gets 16.
  call_result r = convert(ep, cd, input, input.size() * 12 + 16);
  ep.close(cd);
  return r;
}

namespace {

size_t engine_iconv(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft) {
  return _generic_iconv(static_cast<generic_iconv_state *>(cd), inbuf, inbytesleft, outbuf,
                        outbytesleft);
}

// The engine's conversion call, which serves a handle of any pair.
const entry_points ENGINE_CALLS = {"engine", nullptr, nullptr, engine_iconv,
                                   nullptr,  nullptr, nullptr};

}  // namespace

call_result convert(void *cd, const std::string &input, size_t room) {
  return convert(ENGINE_CALLS, cd, input, room);
}

call_result flush(void *cd, size_t room) { return flush(ENGINE_CALLS, cd, room); }

}  // namespace big5p_test
