/*
 * Keeps one message per thread: fail() replaces it and sets errno, and last_error() lends a
 * pointer into it that the thread's next failure can invalidate.
 */
#include "host/src/last_error.h"

#include <cerrno>
#include <cstdio>

#include "big5p/host.h"

namespace big5p::host {
namespace {

thread_local std::string last_message;

}  // namespace

namespace detail {

void fail(int error_number, std::string message) {
  last_message = std::move(message);
  // Set last, because releasing the old message's storage could change errno.
  errno = error_number;
}

std::string quoted(std::string_view name) {
  constexpr std::size_t shown = 80;
  std::string out = "\"";
  for (std::size_t i = 0; i < name.size() && i < shown; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      // An escape such as \x0A takes four characters and a terminator.
      char esc[8];
      std::snprintf(esc, sizeof(esc), "\\x%02X", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (name.size() > shown) out += "...";
  return out + "\"";
}

}  // namespace detail

const char *last_error() { return last_message.c_str(); }

}  // namespace big5p::host
