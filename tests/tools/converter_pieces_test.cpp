// The converter's streaming loop in-process: its output must not depend on
// where reads split the input nor on the block size. Over seeded inputs rich
// in fragments of the IL--XX / NI--XX escapes, in both directions, with each
// restoration option and policy, text read in blocks of 1 to 16 bytes and
// pieces of random size (as a pipe delivers them) gives exactly the output
// and the trouble of converting the whole input as one block.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "big5p/host.h"
#include "tests/properties/fragments.h"
#include "tests/support/conversion.h"
#include "tools/stream_converter.h"

namespace {

namespace host = big5p::host;
using big5p_properties::direction;
using big5p_properties::escape_rich_input;

// The text in pieces of at most what is asked, of the sizes piece() gives.
class split_source : public big5p_iconv::input_source {
 public:
  split_source(const std::string &text, std::function<size_t()> piece)
      : text_(text), piece_(std::move(piece)) {}
  ssize_t read(char *buf, size_t len) override {
    const size_t n = std::min({len, std::max<size_t>(1, piece_()), text_.size() - at_});
    std::memcpy(buf, text_.data() + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }

 private:
  const std::string &text_;
  std::function<size_t()> piece_;
  size_t at_ = 0;
};

class memory_sink : public big5p_iconv::output_sink {
 public:
  bool put(const char *data, size_t len) override {
    bytes.append(data, len);
    return true;
  }
  bool finish() override { return true; }
  std::string bytes;
};

// The converter's messages are not what is checked here.
class quiet_stderr {
 public:
  quiet_stderr() : saved_(dup(2)) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~quiet_stderr() {
    dup2(saved_, 2);
    close(saved_);
  }

 private:
  int saved_;
};

struct outcome {
  std::string output;
  bool trouble;
  bool stop;
  bool operator==(const outcome &o) const {
    return output == o.output && trouble == o.trouble && stop == o.stop;
  }
};

// Converts text as big5p-iconv does, with handles opened as it opens them.
outcome convert(direction d, int restore_bits, int policy, const std::string &text, size_t block,
                std::function<size_t()> piece) {
  const bool forward = d == direction::forward;
  const char *from = forward ? "BIG5+" : "UCS-2BE";
  const char *to = forward ? "UCS-2BE" : "BIG5+";
  big5p_iconv::stream_setup setup;
  setup.restore_bits = restore_bits;
  setup.pol.illegal = policy;
  setup.target = to;
  setup.cd = host::iconv_open_attr(to, from, restore_bits | setup.pol.non_identical_bits());
  EXPECT_NE(setup.cd, host::failed_handle()) << host::last_error();
  setup.pair = big5p_iconv::find_local_pair(from, to);
  memory_sink sink;
  big5p_iconv::file_result r;
  {
    big5p_iconv::stream_converter converter(setup, sink, block);
    split_source source(text, std::move(piece));
    r = converter.convert(source, "input");
  }
  host::iconv_close(setup.cd);
  return {sink.bytes, r.trouble, r.stop};
}

struct option_case {
  direction d;
  int restore_bits;
  int policy;
};

void PrintTo(const option_case &c, std::ostream *os) {
  *os << (c.d == direction::forward ? "BIG5+ to UCS-2BE" : "UCS-2BE to BIG5+") << ", flags 0x"
      << std::hex << (c.restore_bits | c.policy) << std::dec;
}

class ConverterPieces : public testing::TestWithParam<option_case> {};

TEST_P(ConverterPieces, EqualConvertingTheWholeInputAtOnce) {
  const option_case &c = GetParam();
  const quiet_stderr quiet;
  std::mt19937 rng(static_cast<unsigned>(c.restore_bits + c.policy) * 2 +
                   (c.d == direction::reverse));
  int failures = 0;
  for (int i = 0; i < 150; ++i) {
    const std::string text = escape_rich_input(c.d, rng, 2 + rng() % 30);
    const outcome whole = convert(c.d, c.restore_bits, c.policy, text,
                                  std::max<size_t>(1, text.size()), [] { return SIZE_MAX; });
    const size_t block = 1 + rng() % 16;
    std::mt19937 piece_rng(rng());
    const outcome pieces = convert(c.d, c.restore_bits, c.policy, text, block,
                                   [&] { return 1 + piece_rng() % block; });
    if (pieces == whole) continue;
    if (++failures <= 5)
      ADD_FAILURE() << "blocks of " << block << ", input [" << big5p_test::to_hex(text)
                    << "]\n  pieces: [" << big5p_test::to_hex(pieces.output) << "] trouble "
                    << pieces.trouble << "\n  whole:  [" << big5p_test::to_hex(whole.output)
                    << "] trouble " << whole.trouble;
  }
  EXPECT_EQ(failures, 0);
}

std::vector<option_case> all_cases() {
  std::vector<option_case> cases;
  for (direction d : {direction::forward, direction::reverse})
    for (int restore : {host::ILLEGAL_RESTORE_HEX, host::NON_ID_RESTORE_HEX,
                        host::ILLEGAL_RESTORE_HEX | host::NON_ID_RESTORE_HEX})
      for (int policy : {0, host::ILLEGAL_DISCARD, host::ILLEGAL_REPLACE_HEX})
        cases.push_back({d, restore, policy});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BothDirections, ConverterPieces, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<option_case> &param_info) {
                           const option_case &c = param_info.param;
                           return std::string(c.d == direction::forward ? "forward" : "reverse") +
                                  "_restore" + std::to_string(c.restore_bits) + "_policy" +
                                  std::to_string(c.policy);
                         });

}  // namespace
