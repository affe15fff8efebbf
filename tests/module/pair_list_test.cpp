// The list of pairs (big5p_pairs.h, generated from the big5p_add_pair lines)
// against the build: every pair has its module file and the text list says
// the same; and each pair's facts hold for its loop: no conversion writes
// more than max_output says, and whole_characters cuts exactly where a call
// would stop at an incomplete character at the end.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "big5p_pairs.h"

namespace {

std::vector<std::string> listed_names() {
  std::vector<std::string> names;
  pair_list::all::for_each([&](auto p) { names.push_back(decltype(p)::name); });
  return names;
}

TEST(PairList, TextListAndModuleFilesMatchTheHeader) {
  std::ifstream text(BIG5P_PAIR_LIST_TEXT);
  ASSERT_TRUE(text) << BIG5P_PAIR_LIST_TEXT;
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);

  std::vector<std::string> expected;
  pair_list::all::for_each([&](auto p) {
    using P = decltype(p);
    expected.push_back(std::string(P::name) + "\t" + P::from_name + "\t" + P::to_name + "\t" +
                       P::id);
    EXPECT_EQ(std::string(P::name), std::string(P::from_name) + "%" + P::to_name);
  });
  EXPECT_EQ(lines, expected);

  const char *dir = std::getenv("BIG5P_MODULE_DIR");
  ASSERT_NE(dir, nullptr);
  for (const std::string &name : listed_names()) {
    const std::string path = std::string(dir) + "/" + name + ".so";
    EXPECT_TRUE(std::ifstream(path).good()) << path;
  }
}

template <typename P>
class PairFacts : public ::testing::Test {};
using AllPairs = ::testing::Types<BIG5P_PAIR_TYPES>;
struct PairName {
  template <typename P>
  static std::string GetName(int) {
    return P::id;
  }
};
TYPED_TEST_SUITE(PairFacts, AllPairs, PairName);

// Random bytes with many ASCII bytes among them, so that every kind of
// character and of illegal sequence turns up.
std::vector<unsigned char> mixed_bytes(std::mt19937 &rng, size_t len) {
  std::vector<unsigned char> bytes(len);
  for (auto &b : bytes) {
    const unsigned r = rng();
    b = static_cast<unsigned char>((r & 0x300) == 0 ? (r & 0x7F) : (r & 0xFF));
  }
  return bytes;
}

struct one_call {
  size_t consumed;
  size_t written;
  int error;
};

template <typename Pair>
one_call convert_once(uint32_t flags, const unsigned char *in, size_t len,
                      std::vector<unsigned char> &out) {
  typename Pair::local_handle handle;
  generic_iconv_state *st = Pair::open_local(&handle);
  st->conv_flags = flags;
  const generic_iconv_span_result r = Pair::convert_span(st, in, len, out.data(), out.size());
  return {r.consumed, r.written, r.error};
}

TYPED_TEST(PairFacts, NoConversionWritesMoreThanTheBound) {
  using P = TypeParam;
  std::mt19937 rng(7);
  for (const uint32_t flags :
       {ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX, ILLEGAL_REPLACE_CHARS | NON_ID_TRANSLITERATE}) {
    for (int round = 0; round < 50; ++round) {
      const std::vector<unsigned char> in = mixed_bytes(rng, 1 + rng() % 64);
      std::vector<unsigned char> out(P::max_output(in.size()));
      const one_call r = convert_once<typename P::pair>(flags, in.data(), in.size(), out);
      EXPECT_NE(r.error, E2BIG) << P::name << " flags " << flags;
    }
  }
}

TYPED_TEST(PairFacts, WholeCharactersEndsWhereAnIncompleteCharacterStarts) {
  using P = TypeParam;
  constexpr whole_characters_fn whole = P::from_codec::whole_characters;
  if constexpr (whole == nullptr) {
    GTEST_SKIP() << P::from_name << " cannot be read backwards";
  } else {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
      const std::vector<unsigned char> in = mixed_bytes(rng, 24);
      for (size_t cut = 0; cut <= in.size(); ++cut) {
        const size_t kept = whole(in.data(), cut);
        ASSERT_LE(kept, cut);
        std::vector<unsigned char> out(P::max_output(cut));
        const uint32_t flags = ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX;
        const one_call at_cut = convert_once<typename P::plain_pair>(flags, in.data(), cut, out);
        EXPECT_EQ(kept < cut, at_cut.error == EINVAL) << P::name << " cut " << cut;
        if (at_cut.error == EINVAL) {
          EXPECT_EQ(at_cut.consumed, kept) << P::name << " cut " << cut;
        }
      }
    }
  }
}

}  // namespace
