#include "tools/stream_converter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/diagnostics.h"

namespace big5p_iconv {
namespace {

namespace host = big5p::host;

constexpr std::size_t FAILED = static_cast<std::size_t>(-1);
// Room kept in front of each block for the bytes of an incomplete character
// carried over from the previous block.
constexpr std::size_t CARRY_ROOM = 64;
// The longest illegal sequence looked for, and the output room one
// replacement is given.
constexpr std::size_t MAX_ILLEGAL_SEQUENCE = 16;
constexpr std::size_t MIN_OUTPUT = 256;
// The probe counts a block in pieces of this many bytes, into an output
// buffer that holds the longest substitutes of a whole piece.
constexpr std::size_t PROBE_PIECE = 512;
constexpr std::size_t PROBE_OUTPUT = PROBE_PIECE * 16;

std::string hex_of(const char *p, std::size_t len) {
  return hex_bytes(reinterpret_cast<const unsigned char *>(p), len);
}

std::string plural(std::size_t n, const char *word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

stream_converter::stream_converter(const stream_setup &setup, output_sink &sink,
                                   std::size_t buffer_size)
    : setup_(setup),
      base_flags_(setup.restore_bits | setup.pol.non_identical_bits()),
      sink_(sink),
      block_size_(buffer_size),
      in_(CARRY_ROOM + buffer_size),
      out_(buffer_size < MIN_OUTPUT ? MIN_OUTPUT : buffer_size),
      out_ptr_(out_.data()),
      out_room_(out_.size()) {
  if (setup_.probe != host::failed_handle()) probe_out_.resize(PROBE_OUTPUT);
}

bool stream_converter::drain() {
  const auto used = static_cast<std::size_t>(out_ptr_ - out_.data());
  out_ptr_ = out_.data();
  out_room_ = out_.size();
  return used == 0 || sink_.put(out_.data(), used);
}

bool stream_converter::set_flags(int flags) {
  return host::iconvctl(setup_.cd, host::CTL_SET_FLAGS, &flags) == 0;
}

unsigned long long stream_converter::position_of(const char *p, unsigned long long offset) const {
  return source_->position(offset + static_cast<std::size_t>(p - in_.data()));
}

std::size_t stream_converter::consume_illegal(char *in, std::size_t left, int flags, char **out,
                                              std::size_t *room) {
  if (!set_flags(base_flags_ | flags)) return 0;
  std::size_t consumed = 0;
  for (std::size_t n = 1; n <= left && n <= MAX_ILLEGAL_SEQUENCE; ++n) {
    char *p = in;
    std::size_t part = n;
    const std::size_t r = host::iconv(setup_.cd, &p, &part, out, room);
    if (p != in) {
      consumed = static_cast<std::size_t>(p - in);
      break;
    }
    if (r == FAILED && errno != EINVAL) break;
  }
  set_flags(base_flags_);
  return consumed;
}

void stream_converter::find_unwritable(const char *in, std::size_t left) {
  unwritable_.clear();
  next_unwritable_ = 0;
  if (setup_.probe == host::failed_handle()) return;
  // The module reads UCS-2BE here: whole units of two bytes.
  const std::size_t units = left & ~std::size_t{1};
  const auto probe = [&](const char *p, std::size_t len, std::size_t *written) {
    char *ip = const_cast<char *>(p);
    char *op = probe_out_.data();
    std::size_t il = len, ol = probe_out_.size();
    const std::size_t r = host::iconv(setup_.probe, &ip, &il, &op, &ol);
    *written = static_cast<std::size_t>(op - probe_out_.data());
    return r;
  };
  std::size_t written;
  for (std::size_t at = 0; at < units; at += PROBE_PIECE) {
    const std::size_t len = std::min(PROBE_PIECE, units - at);
    if (probe(in + at, len, &written) == 0) continue;
    // The probe discards what it cannot write: a character it counts and
    // writes nothing for has no code (nor a substitute).
    for (std::size_t u = at; u < at + len; u += 2) {
      const std::size_t r = probe(in + u, 2, &written);
      if (r != FAILED && r > 0 && written == 0)
        unwritable_.push_back(static_cast<std::size_t>(in + u - in_.data()));
    }
  }
}

void stream_converter::report_sink_failure(const std::string &name, file_result *result) {
  // An output failure has been reported by the output itself.
  if (!sink_.data_error().empty()) report(name + ": " + sink_.data_error());
  result->trouble = true;
  result->stop = true;
}

stream_converter::block_end stream_converter::unwritable_character(char **in, std::size_t *left,
                                                                   unsigned long long offset,
                                                                   const std::string &name,
                                                                   file_result *result) {
  const auto *u = reinterpret_cast<const unsigned char *>(*in);
  char cp[16];
  std::snprintf(cp, sizeof(cp), "U+%04X", static_cast<unsigned>(u[0] << 8 | u[1]));
  const unsigned long long position = position_of(*in, offset);
  result->trouble = true;
  if (setup_.pol.illegal == 0) {
    report(name + ": cannot convert " + cp + " to " + setup_.target + " at position " +
           std::to_string(position));
    result->stop = true;
    return block_end::stop;
  }
  if (out_room_ < MIN_OUTPUT && !drain()) {
    report_sink_failure(name, result);
    return block_end::stop;
  }
  // The handle's flag bits write the policy's replacement.
  char *p = *in;
  std::size_t unit = 2;
  host::iconv(setup_.cd, &p, &unit, &out_ptr_, &out_room_);
  if (unit != 0) {
    report(name + ": cannot apply the policy to " + cp + " at position " +
           std::to_string(position) + ": " + std::strerror(errno));
    result->stop = true;
    return block_end::stop;
  }
  unwritable_stats_.add(position, cp);
  *in += 2;
  *left -= 2;
  ++next_unwritable_;
  return block_end::need_input;
}

stream_converter::block_end stream_converter::convert_block(char **in, std::size_t *left,
                                                            unsigned long long offset,
                                                            const std::string &name,
                                                            file_result *result) {
  find_unwritable(*in, *left);
  while (*left > 0) {
    const auto here = static_cast<std::size_t>(*in - in_.data());
    const bool unwritable_ahead = next_unwritable_ < unwritable_.size();
    if (unwritable_ahead && unwritable_[next_unwritable_] == here) {
      if (unwritable_character(in, left, offset, name, result) == block_end::stop)
        return block_end::stop;
      continue;
    }
    // The handle is given the text up to the next character it must not meet.
    const std::size_t part = unwritable_ahead ? unwritable_[next_unwritable_] - here : *left;
    std::size_t part_left = part;
    const std::size_t r = host::iconv(setup_.cd, in, &part_left, &out_ptr_, &out_room_);
    *left -= part - part_left;
    if (r != FAILED) {
      if (part_left == part) {
        report(name + ": the conversion module stopped without converting anything");
        result->trouble = result->stop = true;
        return block_end::stop;
      }
      continue;
    }
    const int e = errno;
    if (e == E2BIG && out_ptr_ != out_.data()) {
      if (!drain()) {
        report_sink_failure(name, result);
        return block_end::stop;
      }
      continue;
    }
    if (e == EINVAL) return block_end::need_input;  // the rest is carried over
    const unsigned long long position = position_of(*in, offset);
    if (e != EILSEQ) {
      report(name + ": conversion failed at position " + std::to_string(position) + ": " +
             std::strerror(e));
      result->trouble = result->stop = true;
      return block_end::stop;
    }

    result->trouble = true;
    if (setup_.pol.illegal == 0) {
      // Find the sequence's length for the message; its discarded output
      // goes to a scratch buffer and the conversion stops here.
      char scratch[MIN_OUTPUT];
      char *s = scratch;
      std::size_t room = sizeof(scratch);
      const std::size_t len = consume_illegal(*in, *left, host::ILLEGAL_DISCARD, &s, &room);
      std::string message =
          name + ": cannot convert: illegal input sequence at position " + std::to_string(position);
      if (len > 0) message += ": " + hex_of(*in, len);
      report(message);
      result->stop = true;
      return block_end::stop;
    }
    if (out_room_ < MIN_OUTPUT && !drain()) {
      report_sink_failure(name, result);
      return block_end::stop;
    }
    const std::size_t len = consume_illegal(*in, *left, setup_.pol.illegal, &out_ptr_, &out_room_);
    if (len == 0) {
      report(name + ": cannot apply the illegal-input policy at position " +
             std::to_string(position) + ": " + host::last_error());
      result->stop = true;
      return block_end::stop;
    }
    illegal_.add(position, hex_of(*in, len));
    *in += len;
    *left -= len;
  }
  return block_end::need_input;
}

bool stream_converter::flush_handle(const std::string &name) {
  for (;;) {
    if (host::iconv(setup_.cd, nullptr, nullptr, &out_ptr_, &out_room_) != FAILED) return true;
    const int e = errno;
    if (e != E2BIG || out_ptr_ == out_.data()) {
      report(name + ": flushing the conversion failed: " + std::strerror(e));
      return false;
    }
    if (!drain()) return false;
  }
}

bool stream_converter::escape_incomplete(const char *bytes, std::size_t len) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < len; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text += {'I', 'L', '-', '-', digits[byte >> 4], digits[byte & 15]};
  }
  std::string encoded;
  if (setup_.target == "BIG5+") {
    encoded = text;
  } else if (setup_.target == "UCS-2BE") {
    for (const char c : text) encoded += std::string(1, '\0') + c;
  } else {
    return false;
  }
  if (out_room_ < encoded.size() && !drain()) return false;
  if (out_room_ < encoded.size()) return false;
  std::memcpy(out_ptr_, encoded.data(), encoded.size());
  out_ptr_ += encoded.size();
  out_room_ -= encoded.size();
  return true;
}

file_result stream_converter::convert(int fd, const std::string &name) {
  fd_source source(fd);
  return convert(source, name);
}

file_result stream_converter::convert(input_source &source, const std::string &name) {
  file_result result;
  source_ = &source;
  illegal_ = {};
  unwritable_stats_ = {};
  unsigned long long offset = 0;  // text offset of in_[0]
  std::size_t carry = 0;
  for (;;) {
    const ssize_t n = source.read(in_.data() + carry, block_size_);
    if (n < 0) {
      report("read error on " + name + ": " + std::strerror(errno));
      result.trouble = true;
      break;
    }
    if (n == 0) {
      if (!source.end_message().empty()) report(source.end_message());
      if (carry > 0) {
        // An incomplete character at the end: escaped under --replace-hex,
        // so that the escapes keep every byte; else reported and dropped.
        const unsigned long long position = position_of(in_.data(), offset);
        result.trouble = true;
        if (setup_.pol.illegal == host::ILLEGAL_REPLACE_HEX && flush_handle(name) &&
            escape_incomplete(in_.data(), carry)) {
          illegal_.add(position, hex_of(in_.data(), carry));
        } else {
          report(name + ": incomplete character or shift sequence at end of buffer (position " +
                 std::to_string(position) + ": " + hex_of(in_.data(), carry) + ")");
        }
      }
      break;
    }
    char *in = in_.data();
    std::size_t left = carry + static_cast<std::size_t>(n);
    const block_end end = convert_block(&in, &left, offset, name, &result);
    if (end == block_end::stop) break;
    if (left > CARRY_ROOM) {
      report(name + ": incomplete character longer than " + std::to_string(CARRY_ROOM) +
             " bytes at position " + std::to_string(position_of(in, offset)));
      result.trouble = result.stop = true;
      break;
    }
    offset += static_cast<std::size_t>(in - in_.data());
    std::memmove(in_.data(), in, left);
    carry = left;
    // Hand each block's output on at once, so that a reader of a pipe sees it.
    if (!drain()) {
      report_sink_failure(name, &result);
      return result;
    }
  }

  // Write out what the handle still holds, even after a fault: it stands for
  // input before the fault.
  if (!flush_handle(name)) result.trouble = result.stop = true;
  if (!drain()) {
    report_sink_failure(name, &result);
    return result;
  }
  illegal_.add(source.illegal());
  unwritable_stats_.add(source.unwritable());
  if (source.trouble()) result.trouble = true;
  if (source.stopped()) result.stop = true;
  if (illegal_.count > 0) {
    report(name + ": " + plural(illegal_.count, "illegal input sequence") + " " +
           setup_.pol.outcome("IL") + ", the first at position " +
           std::to_string(illegal_.first_position) + ": " + illegal_.first);
  }
  if (unwritable_stats_.count > 0) {
    report(name + ": " + plural(unwritable_stats_.count, "character") + " " + setup_.target +
           " cannot represent " + setup_.pol.outcome("NI") + ", the first " +
           unwritable_stats_.first + " at position " +
           std::to_string(unwritable_stats_.first_position));
  }
  const dropped_characters dropped = sink_.take_dropped();
  if (dropped.count > 0) {
    char first[16];
    std::snprintf(first, sizeof(first), "U+%04X", dropped.first);
    report(name + ": " + plural(dropped.count, "character") +
           " the target encoding cannot represent dropped, the first " + first);
    result.trouble = true;
  }
  source_ = nullptr;
  return result;
}

}  // namespace big5p_iconv
