// The WebAssembly build's run kernels with simd128 blocks of ASCII
// (wasm/big5p_ucs2be_simd128.h, wasm/ucs2be_big5p_simd128.h) against the
// plain loop of the same codecs without a run kernel: the same return
// value, errno, cursors and whole output buffer (bytes past the output
// cursor included) at every call, as an iconv call and as a one-shot
// conversion, under no flags and under the flags that change what the loop
// does with NUL and illegal input. Cases: every byte value at every place
// of the first blocks of ASCII text, input and output cut at every point of
// a few blocks, and seeded mixed text. Built and run under Node by
// scripts/test-web.sh; prints the first difference and exits 1, or prints
// the count of calls compared.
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
#include "wasm/ucs2be_big5p_simd128.h"

namespace {

struct outcome {
  size_t result;
  int error;
  size_t in_left;
  size_t out_left;
  std::vector<unsigned char> out;
};

// Two calls of one handle: the first (an "a") settles the output's byte
// order where the output has one (the kernel runs only after it), the
// second converts the text.
template <typename P>
outcome run(const std::string &first, const std::string &text, size_t room, uint32_t flags,
            bool one_shot) {
  typename P::local_handle h;
  generic_iconv_state *st = P::open_local(&h);
  st->conv_flags = flags;
  st->via_iconvstr = one_shot ? 1 : 0;
  std::vector<unsigned char> out(room + 64, 0xA5);
  char *in = const_cast<char *>(first.data());
  size_t in_left = first.size();
  char *o = reinterpret_cast<char *>(out.data());
  size_t o_left = 2;
  P::convert(st, &in, &in_left, &o, &o_left);
  in = const_cast<char *>(text.data());
  in_left = text.size();
  o_left = room;
  st->_errno = 0;
  const size_t result = P::convert(st, &in, &in_left, &o, &o_left);
  return {result, result == static_cast<size_t>(-1) ? st->_errno : 0, in_left, o_left, out};
}

long compared = 0;

template <typename Kernel, typename Plain>
bool same(const std::string &first, const std::string &text, size_t room, const char *what) {
  for (const uint32_t flags : {uint32_t{0}, SKIP_NUL, SKIP_NUL | ILLEGAL_DISCARD})
    for (const bool one_shot : {false, true}) {
      ++compared;
      const outcome a = run<Kernel>(first, text, room, flags, one_shot);
      const outcome b = run<Plain>(first, text, room, flags, one_shot);
      if (a.result == b.result && a.error == b.error && a.in_left == b.in_left &&
          a.out_left == b.out_left && a.out == b.out)
        continue;
      std::printf(
          "%s, flags %#x, one-shot %d: input of %zu bytes, room %zu: result %zu/%zu "
          "errno %d/%d in_left %zu/%zu out_left %zu/%zu\n",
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

// The same text as UCS-2BE units.
std::string units(const std::string &bytes) {
  std::string s;
  for (const char c : bytes) {
    s += '\0';
    s += c;
  }
  return s;
}

std::string unit(uint32_t u) { return {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)}; }

// The cases of one direction: text makes its ASCII, odd its odd pieces.
template <typename Kernel, typename Plain, typename Text, typename Odd>
bool direction(const char *name, const std::string &first, size_t unit_bytes, Text text, Odd odd) {
  auto check = [&](const std::string &s, size_t room, const char *what) {
    if (same<Kernel, Plain>(first, s, room, what)) return true;
    std::printf("(%s)\n", name);
    return false;
  };
  // Every byte value at every place of the first three blocks.
  const std::string base = text(80);
  for (int value = 0; value < 256; ++value)
    for (size_t at = 0; at < 48 * unit_bytes; ++at) {
      std::string s = base;
      s[at] = static_cast<char>(value);
      if (!check(s, 2 * s.size(), "one byte")) return false;
    }
  // Input and output cut at every point of a few blocks.
  const std::string mixed = text(37) + odd(0) + text(30) + odd(1);
  for (size_t n = 0; n <= mixed.size(); ++n)
    for (size_t room = 0; room <= 2 * n + 2; ++room)
      if (!check(mixed.substr(0, n), room, "cut")) return false;
  // Seeded mixed text.
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    while (s.size() < 200 * unit_bytes) s += next(3) == 0 ? odd(next(8)) : text(1 + next(64));
    const size_t room = next(3) == 0 ? next(2 * static_cast<uint32_t>(s.size())) : 2 * s.size();
    if (!check(s, room, "mixed")) return false;
  }
  return true;
}

}  // namespace

int main() {
  using big5p_kernel =
      generic_iconv_pair<big5p_codec::ops, ucs2_codec::ops, big5p_ucs2be_simd128::kernel>;
  using big5p_plain = generic_iconv_pair<big5p_codec::ops, ucs2_codec::ops>;
  using ucs2_kernel =
      generic_iconv_pair<ucs2_codec::ops, big5p_codec::ops, ucs2be_big5p_simd128::kernel>;
  using ucs2_plain = generic_iconv_pair<ucs2_codec::ops, big5p_codec::ops>;

  // BIG5+: pairs, NUL, illegal bytes, a lead byte (at the end, incomplete).
  auto big5p_odd = [](uint32_t k) -> std::string {
    switch (k % 5) {
      case 0:
        return "\xA4\x40";
      case 1:
        return "\xA4";
      case 2:
        return std::string(1, '\0');
      case 3:
        return std::string(1, static_cast<char>(0x80 + next(0x80)));
      default:
        return {static_cast<char>(0x81 + next(0x7E)), static_cast<char>(0x40 + next(0xBF))};
    }
  };
  // UCS-2BE: units with and without a code, NUL, surrogates, FFFE, an odd
  // byte (at the end, incomplete).
  auto ucs2_odd = [](uint32_t k) -> std::string {
    switch (k % 7) {
      case 0:
        return unit(0x4E00);
      case 1:
        return std::string(1, '\x4E');
      case 2:
        return unit(0);
      case 3:
        return unit(0xD800 + next(0x800));
      case 4:
        return unit(0xFFFE + next(2));
      case 5:
        return unit(0x80 + next(0x80));
      default:
        return unit(next(0x10000));
    }
  };
  if (!direction<big5p_kernel, big5p_plain>("BIG5+ to UCS-2BE", "a", 1, ascii, big5p_odd)) return 1;
  if (!direction<ucs2_kernel, ucs2_plain>(
          "UCS-2BE to BIG5+", units("a"), 2, [](size_t n) { return units(ascii(n)); }, ucs2_odd))
    return 1;
  std::printf("run kernels equal to the plain loop in %ld calls\n", compared);
  return 0;
}
