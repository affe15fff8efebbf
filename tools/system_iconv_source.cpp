#include "tools/system_iconv_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/diagnostics.h"  // hex_bytes

namespace big5p_iconv {
namespace {

namespace host = big5p::host;

constexpr std::size_t FAILED = static_cast<std::size_t>(-1);
// Positions are kept for this many bytes of text before the last read,
// more than the converter carries over between blocks.
constexpr unsigned long long KEPT_POSITIONS = 256;
// Input offered to one call of the system iconv at first.
constexpr std::size_t MIN_OFFER = 16;

std::string code_point(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof(text), "U+%04X", static_cast<unsigned>(cp));
  return text;
}

std::string hex_escapes(const char *kind, const unsigned char *bytes, std::size_t len) {
  std::string out;
  char two[3];
  for (std::size_t i = 0; i < len; ++i) {
    std::snprintf(two, sizeof(two), "%02X", bytes[i]);
    out += std::string(kind) + "--" + two;
  }
  return out;
}

}  // namespace

system_iconv_source::system_iconv_source(int fd, iconv_t cd, const policy &pol, std::string name,
                                         std::string target, std::size_t buffer_size)
    : fd_(fd),
      cd_(cd),
      policy_(pol),
      name_(std::move(name)),
      target_(std::move(target)),
      raw_(buffer_size + 64) {
  ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
}

bool system_iconv_source::fill_raw() {
  if (raw_start_ > 0) {
    std::memmove(raw_.data(), raw_.data() + raw_start_, raw_end_ - raw_start_);
    raw_end_ -= raw_start_;
    raw_start_ = 0;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, raw_.data() + raw_end_, raw_.size() - raw_end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) eof_ = true;
    raw_end_ += static_cast<std::size_t>(n);
    return true;
  }
}

void system_iconv_source::emit_unit(unsigned unit, unsigned long long position) {
  positions_.emplace_back(produced_, position);
  pending_ += static_cast<char>(unit >> 8);
  pending_ += static_cast<char>(unit & 0xFF);
  produced_ += 2;
}

void system_iconv_source::emit_ascii(const std::string &text, unsigned long long position) {
  for (const char c : text) emit_unit(static_cast<unsigned char>(c), position);
}

void system_iconv_source::emit_code_point(char32_t cp, unsigned long long position) {
  if (cp < 0x10000) {
    emit_unit(static_cast<unsigned>(cp), position);
    return;
  }
  // Beyond UCS-2, and so beyond the target too.
  if (policy_.illegal == 0) {
    end_message_ = name_ + ": cannot convert " + code_point(cp) + " to " + target_ +
                   " at position " + std::to_string(position);
    trouble_ = stopped_ = true;
    return;
  }
  unwritable_.add(position, code_point(cp));
  trouble_ = true;
  if (policy_.illegal == host::ILLEGAL_REPLACE_CHARS) emit_ascii("?", position);
  if (policy_.illegal == host::ILLEGAL_REPLACE_HEX) {
    // Its UTF-16BE bytes, as a UTF-16 reader of the text would see them.
    const char32_t v = cp - 0x10000;
    const unsigned hi = 0xD800 + static_cast<unsigned>(v >> 10);
    const unsigned lo = 0xDC00 + static_cast<unsigned>(v & 0x3FF);
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(hi >> 8), static_cast<unsigned char>(hi & 0xFF),
        static_cast<unsigned char>(lo >> 8), static_cast<unsigned char>(lo & 0xFF)};
    emit_ascii(hex_escapes("NI", bytes, 4), position);
  }
}

void system_iconv_source::illegal_byte(unsigned long long position, bool at_end) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(raw_.data() + raw_start_);
  const std::size_t left = raw_end_ - raw_start_;
  if (at_end && policy_.illegal != host::ILLEGAL_REPLACE_HEX) {
    end_message_ = name_ + ": incomplete character or shift sequence at end of buffer (position " +
                   std::to_string(position) + ": " + hex_bytes(bytes, left) + ")";
    trouble_ = true;
    raw_start_ = raw_end_;
    return;
  }
  if (policy_.illegal == 0) {
    end_message_ = name_ + ": cannot convert: illegal input sequence at position " +
                   std::to_string(position) + ": " + hex_bytes(bytes, 1);
    trouble_ = stopped_ = true;
    return;
  }
  // A byte at a time: the system iconv does not say how long the sequence is.
  // (The incomplete character at the end is one sequence.)
  const std::size_t len = at_end ? left : 1;
  illegal_.add(position, hex_bytes(bytes, len));
  if (policy_.illegal == host::ILLEGAL_REPLACE_CHARS) emit_ascii("?", position);
  if (policy_.illegal == host::ILLEGAL_REPLACE_HEX)
    emit_ascii(hex_escapes("IL", bytes, len), position);
  trouble_ = true;
  raw_start_ += len;
  raw_position_ += len;
}

bool system_iconv_source::produce(std::size_t want) {
  while (!done_ && !stopped_ && pending_.size() < want) {
    if (raw_start_ == raw_end_ && !eof_ && !fill_raw()) return false;
    if (raw_start_ == raw_end_ && eof_) {
      done_ = true;
      break;
    }
    // The call is offered a few bytes, more only when they end inside a
    // character: the system iconv's work per call grows with the input it
    // is offered, not with the one character it has room for.
    const std::size_t available = raw_end_ - raw_start_;
    char *in = raw_.data() + raw_start_;
    std::size_t offered = std::min(available, offer_);
    std::size_t in_left = offered;
    unsigned char out[8];
    std::size_t room = 4;  // one character
    char *o = reinterpret_cast<char *>(out);
    std::size_t r = ::iconv(cd_, &in, &in_left, &o, &room);
    int e = errno;
    if (r == FAILED && e == E2BIG && o == reinterpret_cast<char *>(out)) {
      room = sizeof(out);  // one step that writes two characters
      r = ::iconv(cd_, &in, &in_left, &o, &room);
      e = errno;
    }
    const unsigned long long position = raw_position_;
    const auto consumed = static_cast<std::size_t>(in - (raw_.data() + raw_start_));
    raw_start_ += consumed;
    raw_position_ += consumed;
    for (unsigned char *p = out; p + 4 <= reinterpret_cast<unsigned char *>(o); p += 4)
      emit_code_point(static_cast<char32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3], position);
    offer_ = MIN_OFFER;
    if (r != FAILED || e == E2BIG) continue;
    if (e == EINVAL && offered < available) {
      offer_ = offered * 2;
      continue;
    }
    if (e == EINVAL) {
      // An incomplete character: more input, or the end of the file.
      if (!eof_) {
        if (!fill_raw()) return false;
        continue;
      }
      illegal_byte(raw_position_, true);
      continue;
    }
    if (e == EILSEQ) {
      illegal_byte(raw_position_, false);
      continue;
    }
    end_message_ = name_ + ": conversion failed at position " + std::to_string(raw_position_) +
                   ": " + std::strerror(e);
    trouble_ = stopped_ = true;
  }
  return true;
}

ssize_t system_iconv_source::read(char *buf, std::size_t len) {
  // Positions older than the last read are no longer asked for.
  const unsigned long long keep = handed_ > KEPT_POSITIONS ? handed_ - KEPT_POSITIONS : 0;
  while (positions_.size() > 1 && positions_[1].first <= keep) positions_.pop_front();
  if (!produce(len)) return -1;
  const std::size_t n = std::min(len, pending_.size());
  std::memcpy(buf, pending_.data(), n);
  pending_.erase(0, n);
  handed_ += n;
  return static_cast<ssize_t>(n);
}

unsigned long long system_iconv_source::position(unsigned long long offset) const {
  auto it = std::upper_bound(
      positions_.begin(), positions_.end(), offset,
      [](unsigned long long o, const std::pair<unsigned long long, unsigned long long> &e) {
        return o < e.first;
      });
  if (it == positions_.begin()) return raw_position_;
  return std::prev(it)->second;
}

}  // namespace big5p_iconv
