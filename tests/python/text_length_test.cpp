// The count of a BIG5+ input's characters that the Python codec makes its
// str by, at every CPU level the machine has, against the plain parse: a
// byte below 0x80, 0x80 and 0xFF is a character, any other byte takes the
// byte after it.
#include "python/src/text_length.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "modules/cpu_level.h"
#include "tests/support/machine_cpu_levels.h"

namespace {

big5plus_py::text_length plain_count(const std::vector<unsigned char> &d) {
  big5plus_py::text_length r{0, false};
  size_t p = 0;
  while (p < d.size()) {
    ++r.characters;
    if (d[p] < 0x80 || d[p] == 0x80 || d[p] == 0xFF) {
      ++p;
      continue;
    }
    // A lead byte alone at the end makes no pair.
    if (p + 1 < d.size() && (d[p] < 0xA1 || d[p] > 0xA2)) r.two_byte_kind = true;
    p += 2;
  }
  return r;
}

// Bytes drawn from a few mixes: runs of lead and trail bytes of either
// parity, trail bytes below 0x80, rows 0xA1 and 0xA2 alone, 0x80 and 0xFF
// among lead bytes, anything.
std::vector<unsigned char> text_of(std::mt19937 &rng, size_t n) {
  std::vector<unsigned char> d(n);
  const unsigned mix = rng() % 5;
  for (auto &b : d) {
    const unsigned r = rng();
    switch (mix) {
      case 0:
        b = (r & 1) ? 0xA4 : 0x41;
        break;
      case 1:
        b = static_cast<unsigned char>(r % 10 ? 0x81 + r % 126 : 0x40 + r % 64);
        break;
      case 4:
        b = static_cast<unsigned char>(r % 7 ? 0xA4 : (r & 8) ? 0x80 : 0xFF);
        break;
      case 2:
        b = static_cast<unsigned char>(r % 50 ? 0xA1 + (r & 1) : 0x0A);
        break;
      default:
        b = static_cast<unsigned char>(r);
    }
  }
  return d;
}

TEST(TextLength, EveryLevelCountsAsThePlainParse) {
  std::mt19937 rng(28);
  for (int i = 0; i < 8000; ++i) {
    // Lengths around whole blocks of 64 as often as any other.
    const size_t n = (i & 1) ? 64 * (1 + rng() % 5) - (rng() % 3) : rng() % 300;
    const std::vector<unsigned char> d = text_of(rng, n);
    const big5plus_py::text_length want = plain_count(d);
    for (const module_cpu::cpu_level level : module_cpu::CPU_LEVELS) {
      if (!machine_cpu::has_level(static_cast<int>(level))) continue;
      const big5plus_py::text_length got =
          big5plus_py::text_length_at(static_cast<int>(level), d.data(), d.size());
      ASSERT_EQ(got.characters, want.characters) << module_cpu::cpu_level_name(level) << " n=" << n;
      ASSERT_EQ(got.two_byte_kind, want.two_byte_kind)
          << module_cpu::cpu_level_name(level) << " n=" << n;
    }
  }
}

}  // namespace
