/*
 * Converts UCS-2BE bytes to the target encoding as they arrive and passes the result to the
 * output. put() appends to pending_ and convert_pending() runs iconv over it in buffer-sized
 * rounds, leaving a split unit for the next call. finish() comes after the last put() and ends the
 * conversion. A false return with data_error_ empty means that the output itself failed.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/output_sink.h"

namespace big5p_iconv {
namespace {

constexpr std::size_t FAILED = static_cast<std::size_t>(-1);
// A round that hits E2BIG without writing a byte counts as a failure, so even a tiny buffer_size
// must leave room for a character.
constexpr std::size_t MIN_BUFFER = 64;

std::string code_point(unsigned c) {
  char text[16];
  std::snprintf(text, sizeof(text), "U+%04X", c);
  return text;
}

}  // namespace

system_iconv_sink::system_iconv_sink(fd_output &out, iconv_t cd, std::string tocode,
                                     bool drop_unrepresentable, std::size_t buffer_size)
    : out_(out),
      cd_(cd),
      tocode_(std::move(tocode)),
      drop_(drop_unrepresentable),
      buffer_(buffer_size < MIN_BUFFER ? MIN_BUFFER : buffer_size) {}

system_iconv_sink::~system_iconv_sink() { iconv_close(cd_); }

bool system_iconv_sink::put(const char *data, std::size_t len) {
  // pending_ holds at most an incomplete unit left from the last put.
  pending_.insert(pending_.end(), data, data + len);
  return convert_pending();
}

bool system_iconv_sink::convert_pending() {
  char *in = pending_.data();
  std::size_t left = pending_.size();
  bool ok = true;
  while (left > 0) {
    char *o = buffer_.data();
    std::size_t room = buffer_.size();
    const std::size_t r = ::iconv(cd_, &in, &left, &o, &room);
    // Saved at once, because the write below may change errno before it is examined.
    const int e = errno;
    const auto written = static_cast<std::size_t>(o - buffer_.data());
    if (!out_.write(buffer_.data(), written)) return false;
    if (r != FAILED) continue;
    if (e == E2BIG && written > 0) continue;
    if (e == EINVAL) break;  // an incomplete unit: kept for the next put
    if (e == EILSEQ && left >= 2) {
      // The unit at in is a character the target cannot represent.
      const auto *u = reinterpret_cast<const unsigned char *>(in);
      // High byte first: 4E 2D gives 0x4E2D, reported as U+4E2D.
      const unsigned c = u[0] << 8 | u[1];
      if (drop_) {
        if (dropped_.count++ == 0) dropped_.first = c;
        in += 2;
        left -= 2;
        continue;
      }
      data_error_ = "cannot convert " + code_point(c) + " to " + tocode_;
    } else if (e == EILSEQ) {
      // Names no character; the handle is opened without IGNORE, so that
      // every EILSEQ stops at one.
      data_error_ = "conversion to " + tocode_ + " failed: " + std::strerror(e);
    } else {
      data_error_ = "conversion to " + tocode_ + " failed: " + std::strerror(e);
    }
    ok = false;
    break;
  }
  // Given 4E 2D 4E, iconv consumes two bytes and the last 4E stays, to be completed by the next
  // put().
  pending_.erase(pending_.begin(), pending_.begin() + (in - pending_.data()));
  return ok;
}

bool system_iconv_sink::finish() {
  if (!pending_.empty()) {
    data_error_ = "the output ended inside a UCS-2BE character";
    return false;
  }
  for (;;) {
    char *o = buffer_.data();
    std::size_t room = buffer_.size();
    // A null input makes iconv write any closing shift sequence and return to its initial state.
    const std::size_t r = ::iconv(cd_, nullptr, nullptr, &o, &room);
    const int e = errno;
    const auto written = static_cast<std::size_t>(o - buffer_.data());
    if (!out_.write(buffer_.data(), written)) return false;
    if (r != FAILED) return true;
    if (e != E2BIG || written == 0) {
      data_error_ = "ending the conversion to " + tocode_ + " failed: " + std::strerror(e);
      return false;
    }
  }
}

dropped_characters system_iconv_sink::take_dropped() {
  const dropped_characters d = dropped_;
  dropped_ = {};
  return d;
}

}  // namespace big5p_iconv
