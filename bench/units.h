// UTF-16 code units from the bytes a converter wrote.
#ifndef BENCH_UNITS_H
#define BENCH_UNITS_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

inline std::u16string units_from_big_endian(const char *bytes, size_t len) {
  std::u16string units(len / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) << 8 |
                                     static_cast<unsigned char>(bytes[2 * i + 1]));
  return units;
}

// Room for the UCS-2BE of any input: a hexadecimal replacement writes twelve
// bytes for one illegal input byte.
inline size_t output_room(size_t input_len) { return input_len * 12 + 64; }

// Room for the UCS-2BE of the largest of the strings.
inline size_t largest_output(const std::vector<std::string> &strings) {
  size_t most = 0;
  for (const auto &s : strings) most = std::max(most, output_room(s.size()));
  return most;
}

}  // namespace bench

#endif
