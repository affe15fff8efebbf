// Every pair's run kernel at every CPU level this machine has writes nothing
// past its output: the room it is given goes on past what the conversion
// writes into a read-only page, so that a store there (even one whose bytes
// are written back afterwards) faults, and the output must equal the plain
// loop's. Clean text of each kind the block paths take, ending at every
// place of a block, with the room's writable part ending right after the
// output.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "tests/module/bound_loop_support.h"
#include "tests/module/run_sides.h"

namespace {

using bound_loop::byte;
using bound_loop::kernel_pair;
using bound_loop::loop_side;
using bound_loop::pick;
using bound_loop::rng;
using OutputTail = bound_loop::LevelTest;

constexpr size_t FAILED = static_cast<size_t>(-1);

// BIG5+ text of ASCII runs of every length and common ideographs, with the
// pairs that give two bytes of UTF-8 now and then.
std::string big5p_text(rng &r, size_t length, int ascii_share) {
  std::string s;
  while (s.size() < length) {
    const auto k = static_cast<int>(pick(r, 100));
    if (k < ascii_share) {
      for (size_t n = 1 + pick(r, pick(r, 4) == 0 ? 90 : 6); n > 0; --n)
        s += byte(0x20 + pick(r, 0x5F));
    } else if (k < ascii_share + 3) {
      s += "\xA3\x44";  // U+0391, two bytes of UTF-8
    } else {
      s += byte(0xA4 + pick(r, 0x22));
      s += pick(r, 2) == 0 ? byte(0x40 + pick(r, 0x3F)) : byte(0xA1 + pick(r, 0x5E));
    }
  }
  return s;
}

// The whole input converted in one call with ample room.
std::string convert_all(const loop_side &side, const std::string &input) {
  void *cd = side.open(0, false);
  std::string in_copy = input;
  std::vector<char> out(4 * input.size() + 16);
  char *in = in_copy.data();
  size_t in_left = in_copy.size();
  char *o = out.data();
  size_t o_left = out.size();
  const size_t result = side.convert(cd, &in, &in_left, &o, &o_left);
  side.close(cd);
  EXPECT_NE(result, FAILED);
  EXPECT_EQ(in_left, 0u);
  return {out.data(), static_cast<size_t>(o - out.data())};
}

// Pages of which the last is read-only; the writable ones end at limit.
class tail_pages {
 public:
  explicit tail_pages(size_t writable) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_ = (writable / page_ + 2) * page_;
    void *m = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = m == MAP_FAILED ? nullptr : static_cast<char *>(m);
    if (base_ != nullptr) mprotect(base_ + size_ - page_, page_, PROT_READ);
  }
  ~tail_pages() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  tail_pages(const tail_pages &) = delete;
  tail_pages &operator=(const tail_pages &) = delete;
  char *limit() const { return base_ == nullptr ? nullptr : base_ + size_ - page_; }
  size_t page() const { return page_; }

 private:
  size_t page_ = 0;
  size_t size_ = 0;
  char *base_ = nullptr;
};

TEST_P(OutputTail, NoStoreReachesPastTheOutput) {
  rng r(5);
  std::vector<std::string> texts;
  for (const auto &[length, ascii_share] :
       {std::pair{70, 40}, std::pair{300, 55}, std::pair{1000, 30}, std::pair{130, 0},
        std::pair{200, 100}})
    texts.push_back(big5p_text(r, static_cast<size_t>(length), ascii_share));
  // The texts in the other pairs' input encodings.
  const loop_side to_ucs2be = bound_loop::run_sides(kernel_pair::big5p_to_ucs2be, 0).reference;
  const loop_side to_utf8 = bound_loop::run_sides(kernel_pair::big5p_to_utf8, 0).reference;
  const struct {
    kernel_pair pair;
    const char *name;
    const loop_side *input_from_big5p;  // null: the text itself
  } pairs[] = {{kernel_pair::big5p_to_ucs2be, "BIG5+ to UCS-2BE", nullptr},
               {kernel_pair::ucs2be_to_big5p, "UCS-2BE to BIG5+", &to_ucs2be},
               {kernel_pair::big5p_to_utf8, "BIG5+ to UTF-8", nullptr},
               {kernel_pair::utf8_to_big5p, "UTF-8 to BIG5+", &to_utf8}};

  for (const auto &pc : pairs) {
    const bound_loop::loop_sides sides = bound_loop::run_sides(pc.pair, GetParam());
    for (const std::string &text : texts) {
      // Cut so that the input ends at each place of the last block or two.
      for (size_t cut = text.size() > 140 ? text.size() - 140 : 1; cut <= text.size(); ++cut) {
        std::string input = text.substr(0, cut);
        if (static_cast<unsigned char>(input.back()) >= 0x80 && cut < text.size()) continue;
        if (pc.input_from_big5p != nullptr) input = convert_all(*pc.input_from_big5p, input);
        const std::string expected = convert_all(sides.reference, input);
        for (size_t tail : {size_t{1}, size_t{15}, size_t{100}, size_t{300}}) {
          const tail_pages pages(expected.size());
          ASSERT_NE(pages.limit(), nullptr);
          ASSERT_LE(tail, pages.page());
          void *cd = sides.fast.open(0, false);
          std::string in_copy = input;
          char *in = in_copy.data();
          size_t in_left = in_copy.size();
          char *const out_start = pages.limit() - expected.size();
          char *out = out_start;
          size_t out_left = expected.size() + tail;
          const size_t result = sides.fast.convert(cd, &in, &in_left, &out, &out_left);
          sides.fast.close(cd);
          ASSERT_NE(result, FAILED) << pc.name << ", input of " << input.size() << " bytes";
          ASSERT_EQ(in_left, 0u) << pc.name;
          ASSERT_EQ(std::string(out_start, static_cast<size_t>(out - out_start)), expected)
              << pc.name << ", input of " << input.size() << " bytes, room " << tail
              << " bytes past the output";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, OutputTail, bound_loop::every_level(), bound_loop::level_name);

}  // namespace
