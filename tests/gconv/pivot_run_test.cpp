// The adapter's loop BIG5+ -> pivot with its run kernel against the same
// loop without it (every character through the operations one at a time):
// the same return value, error, cursors and whole output buffer, including
// the bytes past the output cursor, which neither may touch. Exhaustive over
// every input of one and two bytes at every small output room, then seeded
// random texts of long runs cut at random rooms. The sanitizer build runs it
// too, where a read past the input is a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encodings/BIG5+_ops.h"
#include "gconv/big5p_pivot_ops.h"

namespace {

struct outcome {
  size_t ret;
  int error;
  size_t in_left;
  size_t out_left;
  std::string buffer;
  bool operator==(const outcome &) const = default;
};

template <typename Pair>
outcome convert(const std::string &input, size_t room) {
  typename Pair::local_handle handle;
  generic_iconv_state &st = *Pair::open_local(&handle);
  std::string buffer(room + 8, '\x5A');
  // The input in a block of its own size, so that a sanitizer sees any read
  // past its end.
  std::vector<char> bytes(input.begin(), input.end());
  char *in = bytes.data();
  size_t in_left = input.size();
  char *out = buffer.data();
  size_t out_left = room;
  const size_t ret =
      generic_iconv_convert_with<typename Pair::ops>(&st, &in, &in_left, &out, &out_left);
  return {ret, ret == static_cast<size_t>(-1) ? st._errno : 0, in_left, out_left, buffer};
}

void expect_same(const std::string &input, size_t room) {
  const outcome fast = convert<big5p_pivot::pair>(input, room);
  const outcome plain = convert<big5p_pivot::plain_pair>(input, room);
  if (fast == plain) return;
  std::string hex;
  for (const unsigned char c : input)
    hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15];
  ADD_FAILURE() << "input " << hex << " room " << room << ": ret " << fast.ret << "/" << plain.ret
                << " errno " << fast.error << "/" << plain.error << " in_left " << fast.in_left
                << "/" << plain.in_left << " out_left " << fast.out_left << "/" << plain.out_left;
}

TEST(PivotRun, EveryInputOfOneAndTwoBytesAtEverySmallRoom) {
  for (const size_t room : {0, 3, 4, 7, 8, 64}) {
    for (unsigned b0 = 0; b0 < 256; ++b0) {
      expect_same(std::string(1, static_cast<char>(b0)), room);
      for (unsigned b1 = 0; b1 < 256; ++b1)
        expect_same(std::string{static_cast<char>(b0), static_cast<char>(b1)}, room);
    }
  }
}

TEST(PivotRun, SeededTextsOfLongRunsAtRandomRooms) {
  std::mt19937_64 r(20261221);
  auto pick = [&r](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(r); };
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    for (size_t runs = 1 + pick(6); runs > 0; --runs) {
      const bool ascii = pick(2) == 0;
      for (size_t k = pick(4) == 0 ? 16 + pick(60) : pick(6); k > 0; --k) {
        if (ascii) {
          s += static_cast<char>(0x01 + pick(0x7F));
        } else {
          s += static_cast<char>(0x81 + pick(0x7E));
          s += static_cast<char>(0x40 + pick(0xBF));
        }
      }
      // What ends the run: nothing, NUL, a bad trail byte, an illegal byte.
      static const std::string ends[] = {"", "", std::string(1, '\0'), "\x81\x39", "\x80", "\xFF"};
      s += ends[pick(std::size(ends))];
    }
    if (pick(4) == 0) s += static_cast<char>(0x81 + pick(0x7E));  // a lone lead byte
    expect_same(s, pick(3) == 0 ? 4 * s.size() + pick(8) : pick(80));
  }
}

}  // namespace
