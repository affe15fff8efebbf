// Streaming invariance: converting an input in pieces, with any output room
// per call, driven the way a POSIX caller drives iconv, gives the same bytes
// and the same final error as one call with ample room, as long as no flag
// changes between calls and no restoration bit is set.
//
// Inputs, flag words, split points and rooms come from a fixed seed; a
// failure names the seed and the case so that it can be replayed
// (BIG5P_STREAMING_SEED and BIG5P_STREAMING_CASES override the defaults).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_internal.h"
#include "tests/engine/engine_support.h"

namespace engine_test {
namespace {

using rng = std::mt19937_64;

uint64_t env_or(const char *name, uint64_t fallback) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 0) : fallback;
}

size_t pick(rng &r, size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(r); }

unsigned char lead(rng &r) { return static_cast<unsigned char>(0x81 + pick(r, 0xFE - 0x81 + 1)); }
unsigned char trail(rng &r) { return static_cast<unsigned char>(0x40 + pick(r, 0xFE - 0x40 + 1)); }

// Input biased towards the bytes where the engine makes decisions.
std::string random_input(rng &r) {
  static const char *const texts[] = {"IL--41", "IL--4", "IL-", "NI--7F", "IL--FF", "il--00"};
  std::string s;
  const size_t tokens = pick(r, 24);
  for (size_t i = 0; i < tokens; ++i) {
    switch (pick(r, 12)) {
      case 0:
        s += static_cast<char>(0x20 + pick(r, 0x5F));
        break;  // ASCII
      case 1:
        s += static_cast<char>(lead(r));
        s += static_cast<char>(trail(r));
        break;
      case 2:
        s += static_cast<char>(lead(r));
        break;  // lone lead
      case 3:
        s += static_cast<char>(lead(r));
        s += static_cast<char>(pick(r, 0x40));
        break;
      case 4:
        s += '\x80';
        break;
      case 5:
        s += '\xFF';
        break;
      case 6:
        s += '\x7F';
        break;
      case 7:
        s += '\0';
        break;
      case 8:
        s += texts[pick(r, std::size(texts))];
        break;
      case 9:
        s += static_cast<char>(lead(r));
        s += '\xFF';
        break;
      case 10:
        s += "\x81\x7F";
        break;
      default:
        s += static_cast<char>(pick(r, 256));
        break;  // any byte
    }
  }
  return s;
}

// A flag word with each policy bit likely, random other bits, and never a
// restoration bit.
uint32_t random_flags(rng &r) {
  uint32_t flags = static_cast<uint32_t>(r()) & ~(ILLEGAL_DISCARD | ILLEGAL_REPLACE_CHARS |
                                                  ILLEGAL_REPLACE_HEX | GENERIC_ICONV_RESTORE_BITS);
  for (const uint32_t bit : {ILLEGAL_DISCARD, ILLEGAL_REPLACE_CHARS, ILLEGAL_REPLACE_HEX})
    if (pick(r, 3) == 0) flags |= bit;
  if (pick(r, 4) == 0) flags &= ~ILLEGAL_DISCARD & ~ILLEGAL_REPLACE_CHARS & ~ILLEGAL_REPLACE_HEX;
  return flags;
}

// Output room for one call: mostly small, sometimes zero, sometimes ample.
size_t random_room(rng &r) {
  switch (pick(r, 8)) {
    case 0:
      return 0;
    case 1:
      return 64 + pick(r, 256);
    default:
      return pick(r, 26);
  }
}

struct outcome {
  std::string output;
  int error = 0;  // the last call's errno, 0 when it succeeded
  size_t consumed = 0;
  std::string trace;         // the calls made, for the failure message
  bool counts_agree = true;  // every call's counts matched its pointers
};

outcome one_call(const entry_points &ep, uint32_t flags, const std::string &input) {
  handle h(ep, static_cast<int>(flags));
  const auto r = big5p_test::convert(ep, h.cd(), input, input.size() * 12 + 16);
  return {r.written, r.error, r.consumed, {}};
}

// Feeds the pieces as a POSIX caller does: the bytes a call left unconsumed
// after EINVAL are offered again with the next piece appended, after E2BIG
// the same bytes are offered again (with new room), and EILSEQ ends it.
outcome streamed(const entry_points &ep, uint32_t flags, const std::vector<std::string> &pieces,
                 rng &r) {
  handle h(ep, static_cast<int>(flags));
  outcome o;
  std::string pending;
  size_t next = 0;
  size_t stalls = 0;  // consecutive calls that neither consumed nor wrote
  for (int calls = 0; calls < 10000; ++calls) {
    if (pending.empty() && next < pieces.size()) pending += pieces[next++];
    size_t room = random_room(r);
    if (stalls > 3) room += 24 * stalls;  // the caller's buffer grows
    const auto c = big5p_test::convert(ep, h.cd(), pending, room);
    std::ostringstream call;
    call << "[" << pending.size() << "B room " << room << " -> used " << c.consumed << " err "
         << c.error << "] ";
    o.trace += call.str();
    if (c.in_left != pending.size() - c.consumed || c.out_left != room - c.written.size())
      o.counts_agree = false;
    o.output += c.written;
    o.consumed += c.consumed;
    pending.erase(0, c.consumed);
    stalls = c.consumed == 0 && c.written.empty() ? stalls + 1 : 0;
    o.error = c.error;
    if (c.error == EILSEQ) return o;
    if (c.error == EINVAL || c.error == 0) {
      if (c.error == 0 && !pending.empty()) return o;  // success must consume everything
      if (next == pieces.size()) return o;
      pending += pieces[next++];
      continue;
    }
    if (c.error != E2BIG) return o;
  }
  o.trace += "(gave up)";
  return o;
}

std::vector<std::string> random_pieces(const std::string &input, rng &r) {
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at < input.size()) {
    const size_t len = pick(r, 5) == 0 ? 0 : 1 + pick(r, 7);  // empty pieces too
    pieces.push_back(input.substr(at, len));
    at += len;
  }
  if (pick(r, 4) == 0) pieces.emplace_back();
  return pieces;
}

class Streaming : public testing::TestWithParam<side> {};

TEST_P(Streaming, PiecesAndRoomDoNotChangeTheResult) {
  const entry_points &ep = entry(GetParam());
  const uint64_t seed = env_or("BIG5P_STREAMING_SEED", 20240611);
  const uint64_t cases = env_or("BIG5P_STREAMING_CASES", 3000);
  int failures = 0;
  for (uint64_t i = 0; i < cases && failures < 5; ++i) {
    rng r(seed + i);
    const std::string input = random_input(r);
    const uint32_t flags = random_flags(r);
    const std::vector<std::string> pieces = random_pieces(input, r);
    const outcome whole = one_call(ep, flags, input);
    const outcome parts = streamed(ep, flags, pieces, r);
    if (parts.output != whole.output || parts.error != whole.error ||
        parts.consumed != whole.consumed || !parts.counts_agree) {
      ++failures;
      ADD_FAILURE() << "seed " << seed + i << " (BIG5P_STREAMING_SEED=" << seed + i
                    << " BIG5P_STREAMING_CASES=1)\n  flags 0x" << std::hex << flags << std::dec
                    << " pieces " << pieces.size() << "\n  input  " << big5p_test::to_hex(input)
                    << "\n  whole  err " << whole.error << " used " << whole.consumed << ": "
                    << big5p_test::to_hex(whole.output) << "\n  pieces err " << parts.error
                    << " used " << parts.consumed << ": " << big5p_test::to_hex(parts.output)
                    << (parts.counts_agree ? "" : "\n  counts disagree with pointers")
                    << "\n  calls " << parts.trace;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Property, Streaming, testing::ValuesIn(both_sides), side_param_name);

}  // namespace
}  // namespace engine_test
