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
// The output room one replacement is given.
constexpr std::size_t MIN_OUTPUT = 256;
// The local pair's scratch output when it looks at a block.
constexpr std::size_t SCAN_OUTPUT = 64 * 1024;

const unsigned char *bytes_of(const char *p) { return reinterpret_cast<const unsigned char *>(p); }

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
      // Room for the most the target writes for a block, so that a block of
      // ordinary text takes one module call and one write.
      out_(std::max(MIN_OUTPUT, setup.pair->output_per_input_byte * buffer_size)),
      out_ptr_(out_.data()),
      out_room_(out_.size()) {
  if (!setup_.pair->target_writes_every_character) scan_out_.resize(SCAN_OUTPUT);
  look_first_ = !setup_.pair->target_writes_every_character &&
                (setup_.pair->whole_characters == nullptr ||
                 (!setup_.pol.handles_unwritable() && setup_.restore_bits != 0));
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

std::size_t stream_converter::illegal_length(const char *in, std::size_t left) const {
  unsigned char scratch[MIN_OUTPUT];
  const generic_iconv_span_result r = setup_.pair->convert_span(
      0, bytes_of(in), left, scratch, sizeof(scratch), generic_iconv_span_mode::policies);
  return r.error == EILSEQ && r.consumed == 0 ? r.illegal_length : 0;
}

bool stream_converter::convert_exactly(char *in, std::size_t len, int flags) {
  if (flags != base_flags_ && !set_flags(flags)) return false;
  char *p = in;
  std::size_t part = len;
  host::iconv(setup_.cd, &p, &part, &out_ptr_, &out_room_);
  if (flags != base_flags_) set_flags(base_flags_);
  return part == 0;
}

std::size_t stream_converter::take_illegal(char *in, std::size_t len, std::size_t left,
                                           unsigned long long offset) {
  const int flags = base_flags_ | setup_.pol.illegal;
  if (convert_exactly(in, len, flags)) return len;
  // Alone, a sequence that is a proper prefix of a character (UTF-8 E4 B8,
  // cut short by the 41 after it; a UTF-16 high surrogate before a unit that
  // is not a low one) looks incomplete: the module is given the character
  // after it too, one byte more at a time up to the longest character. That
  // character is one (written, or one the target cannot write, which the
  // policy has handled and which is counted here), the lead of one (left
  // for later) or illegal input, handled and counted too.
  const std::size_t most = std::min(left - std::min(left, len), setup_.pair->max_char_bytes);
  for (std::size_t more = 1; more <= most; ++more) {
    if (!set_flags(flags)) return 0;
    char *p = in;
    std::size_t part = len + more;
    host::iconv(setup_.cd, &p, &part, &out_ptr_, &out_room_);
    set_flags(base_flags_);
    const auto taken = static_cast<std::size_t>(p - in);
    if (taken == 0) continue;  // still incomplete
    if (taken < len) return 0;
    if (taken > len) {
      unsigned char scratch[MIN_OUTPUT];
      const generic_iconv_span_result next =
          setup_.pair->convert_span(0, bytes_of(in + len), taken - len, scratch, sizeof(scratch),
                                    generic_iconv_span_mode::stop_at_non_identical);
      const unsigned long long position = position_of(in + len + next.consumed, offset);
      if (next.error == EILSEQ && next.non_identical) {
        char cp[16];
        std::snprintf(cp, sizeof(cp), "U+%04X", static_cast<unsigned>(next.code_point));
        if (setup_.pol.counts_unwritable()) unwritable_stats_.add(position, cp);
        const auto at = static_cast<std::size_t>(in + len + next.consumed - in_.data());
        if (next_unwritable_ < unwritable_.size() && unwritable_[next_unwritable_].at == at)
          ++next_unwritable_;
      } else if (next.error == EILSEQ) {
        illegal_.add(position, hex_of(in + len + next.consumed,
                                      std::min(next.illegal_length, taken - len - next.consumed)));
      }
    }
    return taken;
  }
  return 0;
}

stream_converter::block_end stream_converter::look_back(char *start, std::size_t len,
                                                        char *out_before, unsigned long long offset,
                                                        const std::string &name,
                                                        file_result *result) {
  find_unwritable(start, len);
  const std::vector<unwritable_char> found = std::move(unwritable_);
  unwritable_.clear();
  next_unwritable_ = 0;
  if (found.empty()) return block_end::need_input;  // substitutes only
  const auto describe = [&](const unwritable_char &c, unsigned long long *position) {
    *position = position_of(in_.data() + c.at, offset);
    char cp[16];
    std::snprintf(cp, sizeof(cp), "U+%04X", static_cast<unsigned>(c.code_point));
    return std::string(cp);
  };
  unsigned long long position = 0;
  if (setup_.pol.handles_unwritable()) {
    // The handle's flag bits have written each one's replacement.
    if (!setup_.pol.counts_unwritable()) return block_end::need_input;
    result->trouble = true;
    for (const unwritable_char &c : found) {
      const std::string cp = describe(c, &position);
      unwritable_stats_.add(position, cp);
    }
    return block_end::need_input;
  }
  result->trouble = true;
  // Without a policy the output ends before the first one: the handle,
  // which holds nothing between whole characters without restoration,
  // converts the text before it once more.
  const unwritable_char &first = found.front();
  const std::string cp = describe(first, &position);
  out_room_ += static_cast<std::size_t>(out_ptr_ - out_before);
  out_ptr_ = out_before;
  const auto before = static_cast<std::size_t>(in_.data() + first.at - start);
  if (before > 0 && !convert_exactly(start, before, base_flags_)) {
    report(name + ": the conversion module did not convert again what it converted before");
  } else {
    report_in_order(name,
                    name + ": cannot convert " + cp + " to " + setup_.target + " at position " +
                        std::to_string(position),
                    result);
  }
  result->stop = true;
  return block_end::stop;
}

void stream_converter::find_unwritable(const char *in, std::size_t left) {
  unwritable_.clear();
  next_unwritable_ = 0;
  // One span call from stop to stop: each stops before a character the
  // target cannot write (or at illegal input, which the module meets
  // itself), at an incomplete character at the end, or when the scratch
  // output is full.
  const unsigned char *p = bytes_of(in);
  std::size_t rest = left;
  while (rest > 0) {
    const generic_iconv_span_result r =
        setup_.pair->convert_span(0, p, rest, scan_out_.data(), scan_out_.size(),
                                  generic_iconv_span_mode::stop_at_non_identical);
    p += r.consumed;
    rest -= r.consumed;
    if (r.error == E2BIG && r.consumed > 0) continue;
    if (r.error != EILSEQ) break;
    const std::size_t length = std::min(r.illegal_length, rest);
    if (r.non_identical) {
      // With --translit, a character with a built-in substitute is written
      // as it: the module writes something for it.
      unsigned char substitute[MIN_OUTPUT];
      const bool substituted =
          setup_.pol.translit &&
          setup_.pair
                  ->convert_span(host::NON_ID_TRANSLITERATE | host::NON_ID_DISCARD, p, length,
                                 substitute, sizeof(substitute), generic_iconv_span_mode::policies)
                  .written > 0;
      if (!substituted)
        unwritable_.push_back(
            {static_cast<std::size_t>(reinterpret_cast<const char *>(p) - in_.data()), length,
             r.code_point});
    }
    p += length;
    rest -= length;
  }
}

void stream_converter::report_sink_failure(const std::string &name, file_result *result) {
  // An output failure has been reported by the output itself.
  if (!sink_.data_error().empty()) report(name + ": " + sink_.data_error());
  result->trouble = true;
  result->stop = true;
}

bool stream_converter::report_in_order(const std::string &name, const std::string &message,
                                       file_result *result) {
  result->trouble = true;
  // The output of the text before the fault goes first: a target that
  // cannot write some of it stops the conversion there, before the fault.
  if (!drain()) {
    report_sink_failure(name, result);
    return false;
  }
  report(message);
  return true;
}

stream_converter::block_end stream_converter::unwritable_character(char **in, std::size_t *left,
                                                                   unsigned long long offset,
                                                                   const std::string &name,
                                                                   file_result *result) {
  const unwritable_char &c = unwritable_[next_unwritable_];
  char cp[16];
  std::snprintf(cp, sizeof(cp), "U+%04X", static_cast<unsigned>(c.code_point));
  const unsigned long long position = position_of(*in, offset);
  if (!setup_.pol.handles_unwritable()) {
    result->trouble = true;
    report_in_order(name,
                    name + ": cannot convert " + cp + " to " + setup_.target + " at position " +
                        std::to_string(position),
                    result);
    result->stop = true;
    return block_end::stop;
  }
  if (out_room_ < MIN_OUTPUT && !drain()) {
    report_sink_failure(name, result);
    return block_end::stop;
  }
  // The handle's flag bits write the policy's replacement.
  if (!convert_exactly(*in, c.length, base_flags_)) {
    report(name + ": cannot apply the policy to " + cp + " at position " +
           std::to_string(position) + ": " + std::strerror(errno));
    result->stop = true;
    return block_end::stop;
  }
  if (setup_.pol.counts_unwritable()) {
    result->trouble = true;
    unwritable_stats_.add(position, cp);
  }
  *in += c.length;
  *left -= c.length;
  ++next_unwritable_;
  return block_end::need_input;
}

stream_converter::block_end stream_converter::convert_block(char **in, std::size_t *left,
                                                            unsigned long long offset,
                                                            const std::string &name,
                                                            file_result *result) {
  // Where the block's whole characters end, when the module's counts say
  // what to look at (see look_back).
  const char *whole_end = nullptr;
  if (look_first_)
    find_unwritable(*in, *left);
  else if (!setup_.pair->target_writes_every_character)
    whole_end = *in + setup_.pair->whole_characters(bytes_of(*in), *left);
  while (*left > 0) {
    const auto here = static_cast<std::size_t>(*in - in_.data());
    const bool unwritable_ahead = next_unwritable_ < unwritable_.size();
    if (unwritable_ahead && unwritable_[next_unwritable_].at == here) {
      if (unwritable_character(in, left, offset, name, result) == block_end::stop)
        return block_end::stop;
      continue;
    }
    // The handle is given the text up to the next character it must not
    // meet, or the block's whole characters and then what is left.
    std::size_t part = unwritable_ahead ? unwritable_[next_unwritable_].at - here : *left;
    if (whole_end != nullptr && *in < whole_end) part = static_cast<std::size_t>(whole_end - *in);
    std::size_t part_left = part;
    char *const start = *in;
    char *const out_before = out_ptr_;
    const std::size_t r = host::iconv(setup_.cd, in, &part_left, &out_ptr_, &out_room_);
    const int e = errno;
    *left -= part - part_left;
    // A call that wrote everything as it is returns 0; one that returns
    // more, or fails and so does not say, is looked at.
    if (whole_end != nullptr && *in != start && r != 0 &&
        look_back(start, static_cast<std::size_t>(*in - start), out_before, offset, name, result) ==
            block_end::stop)
      return block_end::stop;
    if (r != FAILED) {
      if (part_left == part) {
        report(name + ": the conversion module stopped without converting anything");
        result->trouble = result->stop = true;
        return block_end::stop;
      }
      continue;
    }
    if (e == E2BIG && out_ptr_ != out_.data()) {
      if (!drain()) {
        report_sink_failure(name, result);
        return block_end::stop;
      }
      continue;
    }
    // Input that ends inside a character is carried over to the next block;
    // but where the module was handed only a part of the block (the text
    // before a character it must not meet) the bytes after the part are
    // there, and a sequence that looked incomplete at the part's end is
    // ill-formed (UTF-8 E4 B8 before EF BF BD): it is illegal input.
    const bool cut_short = *left > part_left;
    if (e == EINVAL && !cut_short) return block_end::need_input;
    const unsigned long long position = position_of(*in, offset);
    if (e != EILSEQ && e != EINVAL) {
      report(name + ": conversion failed at position " + std::to_string(position) + ": " +
             std::strerror(e));
      result->trouble = result->stop = true;
      return block_end::stop;
    }

    result->trouble = true;
    const std::size_t len = illegal_length(*in, *left);
    if (setup_.pol.illegal == 0) {
      std::string message =
          name + ": cannot convert: illegal input sequence at position " + std::to_string(position);
      if (len > 0) message += ": " + hex_of(*in, len);
      report_in_order(name, message, result);
      result->stop = true;
      return block_end::stop;
    }
    if (out_room_ < MIN_OUTPUT && !drain()) {
      report_sink_failure(name, result);
      return block_end::stop;
    }
    const std::size_t taken = len == 0 ? 0 : take_illegal(*in, len, *left, offset);
    if (taken == 0) {
      report(name + ": cannot apply the illegal-input policy at position " +
             std::to_string(position) + ": " + host::last_error());
      result->stop = true;
      return block_end::stop;
    }
    illegal_.add(position, hex_of(*in, len));
    *in += taken;
    *left -= taken;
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
  if (!setup_.pair->write_ascii(text, &encoded)) return false;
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
      if (!source.end_message().empty() && !report_in_order(name, source.end_message(), &result))
        break;
      if (carry > 0) {
        // An incomplete character at the end: escaped under --replace-hex,
        // so that the escapes keep every byte; else reported and dropped.
        const unsigned long long position = position_of(in_.data(), offset);
        result.trouble = true;
        if (setup_.pol.illegal == host::ILLEGAL_REPLACE_HEX && flush_handle(name) &&
            escape_incomplete(in_.data(), carry)) {
          illegal_.add(position, hex_of(in_.data(), carry));
        } else {
          report_in_order(name,
                          name + ": incomplete character at end of input (position " +
                              std::to_string(position) + ": " + hex_of(in_.data(), carry) + ")",
                          &result);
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
