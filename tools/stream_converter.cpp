#include "tools/stream_converter.h"

#include <unistd.h>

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

std::string hex_of(const char *p, std::size_t len) {
  return hex_bytes(reinterpret_cast<const unsigned char *>(p), len);
}

const char *policy_outcome(int policy) {
  switch (policy) {
    case host::ILLEGAL_DISCARD:
      return "discarded";
    case host::ILLEGAL_REPLACE_CHARS:
      return "replaced with \"?\"";
    default:
      return "replaced with IL-- strings";
  }
}

ssize_t read_some(int fd, char *buf, std::size_t len) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, len);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

stream_converter::stream_converter(host::handle cd, int restore_bits, int illegal_policy,
                                   output_sink &sink, std::size_t buffer_size)
    : cd_(cd),
      restore_bits_(restore_bits),
      policy_(illegal_policy),
      sink_(sink),
      block_size_(buffer_size),
      in_(CARRY_ROOM + buffer_size),
      out_(buffer_size < MIN_OUTPUT ? MIN_OUTPUT : buffer_size),
      out_ptr_(out_.data()),
      out_room_(out_.size()) {}

bool stream_converter::drain() {
  const auto used = static_cast<std::size_t>(out_ptr_ - out_.data());
  out_ptr_ = out_.data();
  out_room_ = out_.size();
  return used == 0 || sink_.put(out_.data(), used);
}

bool stream_converter::set_flags(int flags) {
  return host::iconvctl(cd_, host::CTL_SET_FLAGS, &flags) == 0;
}

std::size_t stream_converter::consume_illegal(char *in, std::size_t left, int flags, char **out,
                                              std::size_t *room) {
  if (!set_flags(restore_bits_ | flags)) return 0;
  std::size_t consumed = 0;
  for (std::size_t n = 1; n <= left && n <= MAX_ILLEGAL_SEQUENCE; ++n) {
    char *p = in;
    std::size_t part = n;
    const std::size_t r = host::iconv(cd_, &p, &part, out, room);
    if (p != in) {
      consumed = static_cast<std::size_t>(p - in);
      break;
    }
    if (r == FAILED && errno != EINVAL) break;
  }
  set_flags(restore_bits_);
  return consumed;
}

void stream_converter::report_sink_failure(const std::string &name, file_result *result) {
  // An output failure has been reported by the output itself.
  if (!sink_.data_error().empty()) report(name + ": " + sink_.data_error());
  result->trouble = true;
  result->stop = true;
}

stream_converter::block_end stream_converter::convert_block(char **in, std::size_t *left,
                                                            unsigned long long offset,
                                                            const std::string &name,
                                                            file_result *result,
                                                            illegal_stats *stats) {
  while (*left > 0) {
    char *const before = *in;
    const std::size_t r = host::iconv(cd_, in, left, &out_ptr_, &out_room_);
    if (r != FAILED) {
      if (*in == before && *left > 0) {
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
    if (e != EILSEQ) {
      report(name + ": conversion failed at position " +
             std::to_string(offset + static_cast<std::size_t>(*in - in_.data())) + ": " +
             std::strerror(e));
      result->trouble = result->stop = true;
      return block_end::stop;
    }

    const unsigned long long position = offset + static_cast<std::size_t>(*in - in_.data());
    result->trouble = true;
    if (policy_ == 0) {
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
    const std::size_t len = consume_illegal(*in, *left, policy_, &out_ptr_, &out_room_);
    if (len == 0) {
      report(name + ": cannot apply the illegal-input policy at position " +
             std::to_string(position) + ": " + host::last_error());
      result->stop = true;
      return block_end::stop;
    }
    if (stats->count++ == 0) {
      stats->first_offset = position;
      stats->first_bytes = hex_of(*in, len);
    }
    *in += len;
    *left -= len;
  }
  return block_end::need_input;
}

bool stream_converter::flush_handle(const std::string &name) {
  for (;;) {
    if (host::iconv(cd_, nullptr, nullptr, &out_ptr_, &out_room_) != FAILED) return true;
    const int e = errno;
    if (e != E2BIG || out_ptr_ == out_.data()) {
      report(name + ": flushing the conversion failed: " + std::strerror(e));
      return false;
    }
    if (!drain()) return false;
  }
}

file_result stream_converter::convert(int fd, const std::string &name) {
  file_result result;
  illegal_stats stats;
  unsigned long long offset = 0;  // file offset of in_[0]
  std::size_t carry = 0;
  for (;;) {
    const ssize_t n = read_some(fd, in_.data() + carry, block_size_);
    if (n < 0) {
      report("read error on " + name + ": " + std::strerror(errno));
      result.trouble = true;
      break;
    }
    if (n == 0) {
      if (carry > 0) {
        report(name + ": incomplete character or shift sequence at end of buffer (position " +
               std::to_string(offset) + ": " + hex_of(in_.data(), carry) + ")");
        result.trouble = true;
      }
      break;
    }
    char *in = in_.data();
    std::size_t left = carry + static_cast<std::size_t>(n);
    const block_end end = convert_block(&in, &left, offset, name, &result, &stats);
    if (end == block_end::stop) break;
    if (left > CARRY_ROOM) {
      report(name + ": incomplete character longer than " + std::to_string(CARRY_ROOM) +
             " bytes at position " + std::to_string(offset + (in - in_.data())));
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
  if (stats.count > 0) {
    report(name + ": " + std::to_string(stats.count) + " illegal input sequence" +
           (stats.count == 1 ? " " : "s ") + policy_outcome(policy_) + ", the first at position " +
           std::to_string(stats.first_offset) + ": " + stats.first_bytes);
  }
  const dropped_characters dropped = sink_.take_dropped();
  if (dropped.count > 0) {
    char first[16];
    std::snprintf(first, sizeof(first), "U+%04X", dropped.first);
    report(name + ": " + std::to_string(dropped.count) + " character" +
           (dropped.count == 1 ? "" : "s") + " the target encoding cannot represent dropped, " +
           "the first " + first);
    result.trouble = true;
  }
  return result;
}

}  // namespace big5p_iconv
