// The WebAssembly build's BIG5+ to UCS-2BE run kernel (simd128 blocks of
// ASCII, wasm/big5p_ucs2be_simd128.h) against the plain loop of the same
// codecs without a run kernel: the same return value, errno, cursors and
// whole output buffer (bytes past the output cursor included) at every
// call. Cases: every byte value at every place of the first blocks of ASCII
// text, input and output cut at every point of a few blocks, and seeded
// mixed text. Built and run under Node by scripts/test-web.sh; prints the
// first difference and exits 1, or prints the count of calls compared.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "wasm/big5p_ucs2be_simd128.h"

namespace {

using with_kernel =
    generic_iconv_pair<big5p_codec::ops, ucs2_codec::ops, big5p_ucs2be_simd128::kernel>;
using plain = generic_iconv_pair<big5p_codec::ops, ucs2_codec::ops>;

struct outcome {
  size_t result;
  int error;
  size_t in_left;
  size_t out_left;
  std::vector<unsigned char> out;
};

// Two calls of one handle: the first settles the output's byte order (the
// kernel runs only after it), the second converts the text.
template <typename P>
outcome run(const std::string &text, size_t room, uint32_t flags, bool one_shot) {
  typename P::local_handle h;
  generic_iconv_state *st = P::open_local(&h);
  st->conv_flags = flags;
  st->via_iconvstr = one_shot ? 1 : 0;
  std::vector<unsigned char> out(room + 64, 0xA5);
  char first[] = "a";
  char *in = first;
  size_t in_left = 1;
  char *o = reinterpret_cast<char *>(out.data());
  size_t o_left = 2;
  P::convert(st, &in, &in_left, &o, &o_left);
  in = const_cast<char *>(text.data());
  in_left = text.size();
  o_left = room;
  errno = 0;
  st->_errno = 0;
  const size_t result = P::convert(st, &in, &in_left, &o, &o_left);
  return {result, result == static_cast<size_t>(-1) ? st->_errno : 0, in_left, o_left, out};
}

long compared = 0;

// As an iconv call and as a one-shot conversion (which ends at a NUL unless
// told to skip it), under no flags and under the flags that change what the
// loop does with NUL and with illegal input.
bool same(const std::string &text, size_t room, const char *what) {
  for (const uint32_t flags : {uint32_t{0}, SKIP_NUL, SKIP_NUL | ILLEGAL_DISCARD})
    for (const bool one_shot : {false, true}) {
      ++compared;
      const outcome a = run<with_kernel>(text, room, flags, one_shot);
      const outcome b = run<plain>(text, room, flags, one_shot);
      if (a.result == b.result && a.error == b.error && a.in_left == b.in_left &&
          a.out_left == b.out_left && a.out == b.out)
        continue;
      std::printf(
          "%s, flags %#x, one-shot %d: input of %zu bytes, room %zu: result %zu/%zu errno %d/%d "
          "in_left %zu/%zu "
          "out_left %zu/%zu\n",
          what, static_cast<unsigned>(flags), one_shot ? 1 : 0, text.size(), room, a.result,
          b.result, a.error, b.error, a.in_left, b.in_left, a.out_left, b.out_left);
      return false;
    }
  return true;
}

uint32_t state = 12345;
uint32_t next(uint32_t n) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state % n;
}

std::string ascii(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(0x20 + next(0x5F));
  return s;
}

}  // namespace

int main() {
  // Every byte value at every place of the first three blocks.
  const std::string base = ascii(80);
  for (int value = 0; value < 256; ++value) {
    for (size_t at = 0; at < 48; ++at) {
      std::string s = base;
      s[at] = static_cast<char>(value);
      if (!same(s, 2 * s.size(), "one byte")) return 1;
    }
  }
  // Input and output cut at every point of a few blocks, ASCII with a pair
  // and a lead byte at the end.
  const std::string mixed = ascii(37) + "\xA4\x40" + ascii(30) + "\xA4";
  for (size_t n = 0; n <= mixed.size(); ++n)
    for (size_t room = 0; room <= 2 * n + 2; ++room)
      if (!same(mixed.substr(0, n), room, "cut")) return 1;
  // Seeded mixed text: runs of ASCII, pairs, NUL, illegal bytes.
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    while (s.size() < 200) {
      switch (next(6)) {
        case 0:
          s += ascii(1 + next(40));
          break;
        case 1:
          s += static_cast<char>(0x81 + next(0x7E));
          s += static_cast<char>(0x40 + next(0xBF));
          break;
        case 2:
          s += static_cast<char>(next(3) == 0 ? 0 : 0x80 + next(0x80));
          break;
        default:
          s += ascii(16 + next(64));
          break;
      }
    }
    const size_t room = next(3) == 0 ? next(2 * static_cast<uint32_t>(s.size())) : 2 * s.size();
    if (!same(s, room, "mixed")) return 1;
  }
  std::printf("run kernel equal to the plain loop in %ld calls\n", compared);
  return 0;
}
