// Reading a fuzz input as a header, a script of operations and a text.
//
// Layout: two bytes of flag selector, one byte L, L script bytes, then the
// text. Missing bytes read as 0, so every input is valid.
#ifndef TESTS_FUZZ_FUZZ_INPUT_H
#define TESTS_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace big5p_fuzz {

// Reads bytes one at a time; past the end it yields 0 and exhausted() holds.
class byte_reader {
 public:
  byte_reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return pos_ < size_ ? data_[pos_++] : (++pos_, 0); }
  uint16_t next16() {
    const uint16_t low = next();
    return static_cast<uint16_t>(low | next() << 8);
  }
  bool exhausted() const { return pos_ >= size_; }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

struct fuzz_input {
  uint16_t flag_selector = 0;
  std::string script;
  std::string text;
};

inline fuzz_input split_fuzz_input(const uint8_t *data, size_t size) {
  fuzz_input in;
  size_t pos = 0;
  auto take = [&](size_t n) {
    const size_t k = pos < size ? (size - pos < n ? size - pos : n) : 0;
    std::string s(reinterpret_cast<const char *>(data) + pos, k);
    pos += k;
    return s;
  };
  const std::string selector = take(2);
  for (size_t i = 0; i < selector.size(); ++i)
    in.flag_selector |= static_cast<uint16_t>(static_cast<uint8_t>(selector[i]) << (8 * i));
  const std::string length = take(1);
  in.script = take(length.empty() ? 0 : static_cast<uint8_t>(length[0]));
  in.text = take(size);
  return in;
}

// A flag word from a 16-bit selector: one selector bit per behaviour bit,
// plus a bit without meaning and, with the top bit, some high bits.
inline uint32_t flags_from_selector(uint16_t s) {
  static const uint32_t bits[] = {0x0001, 0x0002, 0x0100, 0x0200, 0x0400, 0x0800,
                                  0x1000, 0x2000, 0x4000, 0x0010, 0x8000};
  uint32_t flags = 0;
  for (size_t i = 0; i < sizeof(bits) / sizeof(bits[0]); ++i)
    if (s & (1u << i)) flags |= bits[i];
  if (s & 0x8000) flags |= static_cast<uint32_t>(s & 0x7800) << 16;
  return flags;
}

}  // namespace big5p_fuzz

#endif
