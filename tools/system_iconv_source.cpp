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
const iconv_t NO_HANDLE = reinterpret_cast<iconv_t>(-1);
// Positions are kept for this many bytes of text before the last read,
// more than the converter carries over between blocks.
constexpr unsigned long long KEPT_POSITIONS = 256;
// The most input offered to one call of the system iconv after a
// character of that length: the call's work grows with the input it is
// offered, not with the one character it has room for.
constexpr std::size_t MAX_OFFER = 16;
// Output room of a call that writes more than one character for one step,
// and of a flush.
constexpr std::size_t WIDE_ROOM = 32;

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

char32_t ucs4_at(const unsigned char *p) {
  return static_cast<char32_t>(p[0]) << 24 | static_cast<char32_t>(p[1]) << 16 |
         static_cast<char32_t>(p[2]) << 8 | p[3];
}

}  // namespace

system_iconv_source::system_iconv_source(int fd, iconv_t cd, const std::string &fromcode,
                                         const local_pair &pair, const policy &pol,
                                         std::string name, std::string target,
                                         std::size_t buffer_size)
    : fd_(fd),
      cd_(cd),
      skipper_(::iconv_open("UCS-4BE//IGNORE", fromcode.c_str())),
      prober_(::iconv_open("UCS-4BE", fromcode.c_str())),
      pair_(pair),
      writes_(0x10000, 0),
      policy_(pol),
      name_(std::move(name)),
      target_(std::move(target)),
      raw_(buffer_size + 64) {
  ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
}

system_iconv_source::~system_iconv_source() {
  if (skipper_ != NO_HANDLE) ::iconv_close(skipper_);
  if (prober_ != NO_HANDLE) ::iconv_close(prober_);
}

bool system_iconv_source::fill_raw() {
  // The bytes before raw_start_ go, but for those the skipper has not read
  // yet: it reads what it can first, and may stop short of raw_start_ where
  // it sees the start of a sequence (an escape sequence's first byte) that
  // the decoder has taken. It reads on from there the next time, so that
  // what it knows of the text, its shift state above all, never depends on
  // where a read of the file ended.
  catch_up_skipper();
  const std::size_t unread = skipper_ != NO_HANDLE && skipper_position_ < raw_position_
                                 ? static_cast<std::size_t>(std::min<unsigned long long>(
                                       raw_position_ - skipper_position_, raw_start_))
                                 : 0;
  if (raw_start_ > unread) {
    const std::size_t from = raw_start_ - unread;
    std::memmove(raw_.data(), raw_.data() + from, raw_end_ - from);
    raw_end_ -= from;
    raw_start_ = unread;
  }
  if (raw_end_ == raw_.size()) raw_.resize(raw_.size() * 2);
  for (;;) {
    const ssize_t n = ::read(fd_, raw_.data() + raw_end_, raw_.size() - raw_end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) eof_ = true;
    raw_end_ += static_cast<std::size_t>(n);
    return true;
  }
}

void system_iconv_source::reset_skipper() { ::iconv(skipper_, nullptr, nullptr, nullptr, nullptr); }

void system_iconv_source::catch_up_skipper() {
  if (skipper_ == NO_HANDLE || skipper_position_ >= raw_position_) return;
  const auto behind = static_cast<std::size_t>(raw_position_ - skipper_position_);
  if (behind > raw_start_) {
    // Not kept (cannot happen: fill_raw catches up first); start afresh.
    reset_skipper();
    skipper_position_ = raw_position_;
    return;
  }
  char *in = raw_.data() + raw_start_ - behind;
  std::size_t left = behind;
  char scratch[4096];
  for (;;) {
    char *o = scratch;
    std::size_t room = sizeof(scratch);
    const std::size_t r = ::iconv(skipper_, &in, &left, &o, &room);
    if (r == FAILED && errno == E2BIG && o != scratch) continue;
    break;
  }
  skipper_position_ += behind - left;
}

std::size_t system_iconv_source::illegal_length() {
  if (skipper_ == NO_HANDLE) return 1;
  catch_up_skipper();
  if (skipper_position_ != raw_position_) {
    // The skipper stands elsewhere (it read ahead): it cannot tell.
    reset_skipper();
    skipper_position_ = raw_position_ + 1;
    return 1;
  }
  // The shortest input from the sequence's start that the skipper takes
  // anything of: with //IGNORE it steps over the sequence there, and with
  // room for one character it stops before the character after it.
  const std::size_t available = raw_end_ - raw_start_;
  for (std::size_t n = 1; n <= available; ++n) {
    char *in = raw_.data() + raw_start_;
    std::size_t left = n;
    unsigned char out[WIDE_ROOM];
    char *o = reinterpret_cast<char *>(out);
    std::size_t room = 4;
    const std::size_t r = ::iconv(skipper_, &in, &left, &o, &room);
    const int e = errno;
    const std::size_t consumed = n - left;
    if (consumed == 0 && r == FAILED && e == EINVAL) continue;  // a start, so far
    if (consumed == 0) {
      // It reads a character here, which the decoder does not: step one byte.
      reset_skipper();
      skipper_position_ = raw_position_ + 1;
      return 1;
    }
    skipper_position_ = raw_position_ + consumed;
    if (o == reinterpret_cast<char *>(out)) return consumed;
    // It stepped over the sequence and read the character after it (a lone
    // high surrogate is seen as illegal only with the unit after it): the
    // shortest end of the input taken that it reads as that one character
    // is where the character starts.
    const char32_t next = ucs4_at(out);
    for (std::size_t tail = 1; tail < consumed; ++tail) {
      char *t = raw_.data() + raw_start_ + consumed - tail;
      std::size_t t_left = tail;
      o = reinterpret_cast<char *>(out);
      room = 4;
      ::iconv(skipper_, &t, &t_left, &o, &room);
      if (t_left == 0 && o == reinterpret_cast<char *>(out) + 4 && ucs4_at(out) == next) {
        // It stands after the character, as after the sequence before it.
        skipper_position_ = raw_position_ + consumed - tail;
        return consumed - tail;
      }
    }
    reset_skipper();
    skipper_position_ = raw_position_ + 1;
    return 1;
  }
  return 0;
}

bool system_iconv_source::holds_back(const origin &c) {
  if (prober_ == NO_HANDLE || c.length == 0 || !c.whole) return false;
  std::int8_t *known = c.length == 1 ? &held_byte_[c.bytes[0]] : nullptr;
  if (known != nullptr && *known != 0) return *known > 0;
  ::iconv(prober_, nullptr, nullptr, nullptr, nullptr);
  unsigned char copy[sizeof(c.bytes)];
  std::memcpy(copy, c.bytes.data(), c.length);
  char *in = reinterpret_cast<char *>(copy);
  std::size_t left = c.length;
  unsigned char out[WIDE_ROOM];
  char *o = reinterpret_cast<char *>(out);
  std::size_t room = sizeof(out);
  ::iconv(prober_, &in, &left, &o, &room);
  bool held = false;
  if (left == 0 && o == reinterpret_cast<char *>(out)) {
    // Nothing written for it: a held character comes out at a flush; a
    // byte-order mark or a shift sequence does not.
    ::iconv(prober_, nullptr, nullptr, &o, &room);
    held = o != reinterpret_cast<char *>(out);
  }
  if (known != nullptr) *known = held ? 1 : -1;
  return held;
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

bool system_iconv_source::target_writes(char32_t cp) {
  // UCS-2 carries neither surrogates nor U+FFFE and U+FFFF, nor anything
  // beyond U+FFFF.
  if (cp >= 0xFFFE || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  std::uint8_t &known = writes_[cp];
  if (known != 0) return known == 1;
  const unsigned char unit[2] = {static_cast<unsigned char>(cp >> 8),
                                 static_cast<unsigned char>(cp & 0xFF)};
  unsigned char out[64];
  const generic_iconv_span_result r = pair_.convert_span(
      0, unit, sizeof(unit), out, sizeof(out), generic_iconv_span_mode::stop_at_non_identical);
  bool writes = r.error == 0 && r.consumed == sizeof(unit);
  // With --translit the module writes a built-in substitute for it.
  if (!writes && policy_.translit && r.error == EILSEQ && r.non_identical)
    writes = pair_
                 .convert_span(host::NON_ID_TRANSLITERATE | host::NON_ID_DISCARD, unit,
                               sizeof(unit), out, sizeof(out), generic_iconv_span_mode::policies)
                 .written > 0;
  known = writes ? 1 : 2;
  return writes;
}

void system_iconv_source::emit_code_point(char32_t cp, origin &from) {
  if (target_writes(cp)) {
    emit_unit(static_cast<unsigned>(cp), from.position);
    return;
  }
  if (!policy_.handles_unwritable()) {
    end_message_ = name_ + ": cannot convert " + code_point(cp) + " to " + target_ +
                   " at position " + std::to_string(from.position);
    trouble_ = stopped_ = true;
    return;
  }
  if (!policy_.counts_unwritable()) {
    // --translit: "?" where the target has no substitute (one was looked
    // for in target_writes), as iconv's //TRANSLIT writes it.
    emit_ascii("?", from.position);
    return;
  }
  unwritable_.add(from.position, code_point(cp));
  trouble_ = true;
  if (policy_.illegal == host::ILLEGAL_REPLACE_CHARS) emit_ascii("?", from.position);
  if (policy_.illegal != host::ILLEGAL_REPLACE_HEX || from.escaped) return;
  if (from.length > 0 && from.whole) {
    emit_ascii(hex_escapes("NI", from.bytes.data(), from.length), from.position);
    from.escaped = true;
    return;
  }
  // A character without its bytes (the decoder wrote it at a flush, or
  // they were too many to keep): its UTF-16BE bytes.
  unsigned char bytes[4];
  std::size_t len = 2;
  if (cp >= 0x10000) {
    const char32_t v = cp - 0x10000;
    const unsigned hi = 0xD800 + static_cast<unsigned>(v >> 10);
    const unsigned lo = 0xDC00 + static_cast<unsigned>(v & 0x3FF);
    bytes[0] = static_cast<unsigned char>(hi >> 8);
    bytes[1] = static_cast<unsigned char>(hi & 0xFF);
    bytes[2] = static_cast<unsigned char>(lo >> 8);
    bytes[3] = static_cast<unsigned char>(lo & 0xFF);
    len = 4;
  } else {
    bytes[0] = static_cast<unsigned char>(cp >> 8);
    bytes[1] = static_cast<unsigned char>(cp & 0xFF);
  }
  emit_ascii(hex_escapes("NI", bytes, len), from.position);
}

void system_iconv_source::take_output(const unsigned char *out, std::size_t count,
                                      const origin &taken) {
  if (count == 0) {
    if (!taken.took_input()) return;
    if (holding_) {
      // Combined with the held character, still held.
      held_.append(taken.bytes.data(), taken.length);
      held_.whole = held_.whole && taken.whole;
    } else if (holds_back(taken)) {
      held_ = taken;
      holding_ = true;
    }
    return;  // else a byte-order mark or shift sequence, part of no character
  }
  if (!holding_) {
    // Written with no input taken: more of what the last input is read as
    // (a character the decoder reads as two code points).
    if (taken.took_input()) last_ = taken;
    for (std::size_t i = 0; i < count && !stopped_; ++i)
      emit_code_point(ucs4_at(out + 4 * i), last_);
    return;
  }
  // The first is the character held back. The input just taken is held in
  // its place, or was combined with it, or is written after it.
  last_ = held_;
  holding_ = false;
  const bool taken_held = holds_back(taken);
  if (count == 1 && !taken_held) {
    last_.append(taken.bytes.data(), taken.length);
    last_.whole = last_.whole && taken.whole;
  }
  emit_code_point(ucs4_at(out), last_);
  if (count > 1) last_ = taken;
  for (std::size_t i = 1; i < count && !stopped_; ++i) emit_code_point(ucs4_at(out + 4 * i), last_);
  if (taken_held) {
    held_ = taken;
    holding_ = true;
  }
}

void system_iconv_source::flush_held() {
  unsigned char out[WIDE_ROOM];
  char *o = reinterpret_cast<char *>(out);
  std::size_t room = sizeof(out);
  ::iconv(cd_, nullptr, nullptr, &o, &room);
  const auto count = static_cast<std::size_t>(o - reinterpret_cast<char *>(out)) / 4;
  if (holding_) last_ = held_;
  holding_ = false;
  for (std::size_t i = 0; i < count && !stopped_; ++i) emit_code_point(ucs4_at(out + 4 * i), last_);
}

void system_iconv_source::illegal_sequence(std::size_t len, bool at_end) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(raw_.data() + raw_start_);
  const unsigned long long position = raw_position_;
  if (at_end && policy_.illegal != host::ILLEGAL_REPLACE_HEX) {
    end_message_ = name_ + ": incomplete character at end of input (position " +
                   std::to_string(position) + ": " + hex_bytes(bytes, len) + ")";
    trouble_ = true;
    raw_start_ = raw_end_;
    return;
  }
  if (policy_.illegal == 0) {
    end_message_ = name_ + ": cannot convert: illegal input sequence at position " +
                   std::to_string(position) + ": " + hex_bytes(bytes, len);
    trouble_ = stopped_ = true;
    return;
  }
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
      // A decoder that holds a character back hands it over at the end.
      flush_held();
      done_ = true;
      break;
    }
    // One character per call: the call is offered as much input as the
    // last character took, more only when it ends inside a character, and
    // has room for one character. The input offered must not depend on
    // where a read ended: a decoder that reads bits across bytes (UTF-7)
    // takes more of what it is offered into the character it writes.
    if (raw_end_ - raw_start_ < offer_ && !eof_) {
      if (!fill_raw()) return false;
      continue;
    }
    const std::size_t available = raw_end_ - raw_start_;
    char *const begin = raw_.data() + raw_start_;
    char *in = begin;
    const std::size_t offered = std::min(available, offer_);
    std::size_t in_left = offered;
    unsigned char out[WIDE_ROOM];
    std::size_t room = 4;
    char *o = reinterpret_cast<char *>(out);
    std::size_t r = ::iconv(cd_, &in, &in_left, &o, &room);
    int e = errno;
    if (r == FAILED && e == E2BIG && o == reinterpret_cast<char *>(out)) {
      room = sizeof(out);  // one step that writes more than one character
      r = ::iconv(cd_, &in, &in_left, &o, &room);
      e = errno;
    }
    const auto consumed = static_cast<std::size_t>(in - begin);
    origin taken;
    taken.position = raw_position_;
    taken.append(reinterpret_cast<const unsigned char *>(begin), consumed);
    raw_start_ += consumed;
    raw_position_ += consumed;
    take_output(out, static_cast<std::size_t>(o - reinterpret_cast<char *>(out)) / 4, taken);
    if (r != FAILED || (e == E2BIG && (consumed > 0 || o != reinterpret_cast<char *>(out)))) {
      if (consumed > 0) offer_ = std::min(consumed, MAX_OFFER);
      continue;
    }
    if (e == EINVAL && (offered < available || !eof_)) {
      // An incomplete character: the next call is offered more input (read
      // first when it is not there, as above).
      offer_ = offered * 2;
      continue;
    }
    if (e == EINVAL) {
      // An incomplete character at the end of the file.
      flush_held();
      if (!stopped_) illegal_sequence(raw_end_ - raw_start_, true);
      continue;
    }
    if (e == EILSEQ) {
      // What the decoder holds back comes before the illegal input.
      if (holding_) flush_held();
      if (stopped_) continue;
      const std::size_t len = illegal_length();
      if (len == 0 && !eof_) {
        if (!fill_raw()) return false;
        continue;
      }
      illegal_sequence(len == 0 ? raw_end_ - raw_start_ : len, false);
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
