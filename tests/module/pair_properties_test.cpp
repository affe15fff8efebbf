// The properties every pair of the list (big5p_pairs.h) has, with no code
// of any one pair here: its run kernel at the process's CPU level
// (BIG5P_CPU_LEVEL; CTest runs this once per level) converts exactly as its
// plain loop, output room by output room, bytes past the output cursor
// included; converting in pieces gives what one call gives, under every
// flag word; and a BIG5+ text goes to every form and back unchanged. The
// inputs are made by each pair's from-codec writing random characters
// (ASCII, escape fragments, BIG5+'s characters, others of the BMP and
// beyond, U+FEFF, NUL), with illegal bytes between them, and in both byte
// orders where the form reads a mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "big5p_pairs.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/generic_iconv_internal.h"
#include "modules/cpu_level.h"
#include "tests/support/conversion.h"

namespace {

using big5p_test::to_hex;

template <typename P>
class PairProperties : public ::testing::Test {};
using AllPairs = ::testing::Types<BIG5P_PAIR_TYPES>;
struct PairName {
  template <typename P>
  static std::string GetName(int) {
    return P::id;
  }
};
TYPED_TEST_SUITE(PairProperties, AllPairs, PairName);

// The code point of a random BIG5+ character of two bytes.
uint32_t big5p_code_point(std::mt19937 &rng) {
  for (;;) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(0x81 + rng() % 0x7E),
                                    static_cast<unsigned char>(0x40 + rng() % 0xBF)};
    generic_iconv_state st{};
    uint32_t inc = 0;
    big5p_codec::ops::read_char(&st, bytes, 2, &inc);
    uint32_t ucs4[4];
    uint64_t len = 0;
    if (st._errno == 0 && big5p_codec::ops::inc_to_ucs4(ucs4, &len, inc) > 0) return ucs4[0];
  }
}

uint32_t random_code_point(std::mt19937 &rng) {
  static const char ESCAPES[] = "IL--NI--A4F0";
  switch (rng() % 10) {
    case 0:
      return static_cast<unsigned char>(ESCAPES[rng() % (sizeof ESCAPES - 1)]);
    case 1:
    case 2:
      return big5p_code_point(rng);
    case 3:
      return 0x80 + rng() % 0xD780;  // BMP, BIG5+'s or not
    case 4:
      return 0x10000 + rng() % 0x100000;
    case 5: {
      const uint32_t odd[] = {0xFEFF, 0xFFFD, 0xFFFE, 0, 0x7F, 0xE000};
      return odd[rng() % std::size(odd)];
    }
    default:
      return 0x20 + rng() % 0x5F;
  }
}

// count characters as Codec writes them (those it cannot write left out),
// on a new handle, with a random byte now and then between them; plain
// texts (long runs for the kernels' blocks) have only ASCII and BIG5+'s
// characters and nothing between them. A form
// with a mark has it before the first character; in half of the texts
// every unit is swapped (the mark then says little-endian), in a quarter
// the mark is dropped.
template <typename Codec>
std::string random_text(std::mt19937 &rng, size_t count, bool plain = false) {
  typename Codec::udata record{};
  generic_iconv_state st{};
  if constexpr (!std::is_same_v<typename Codec::udata, generic_iconv_no_udata>) {
    st.to_enc_udata = &record;
    Codec::desc().init_udata(&st.to_enc_udata);
  }
  std::string text;
  std::vector<size_t> junk_at;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t cp = !plain           ? random_code_point(rng)
                        : rng() % 2 == 0 ? 0x20 + rng() % 0x5F
                                         : big5p_code_point(rng);
    uint32_t incs[GENERIC_ICONV_MAX_TO_INCS];
    if (Codec::ucs4_to_inc(incs, &cp, sizeof cp) <= 0) continue;
    unsigned char bytes[16];
    st._errno = 0;
    const int n = Codec::output_char(&st, incs[0], bytes, sizeof bytes);
    text.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(n));
    if (!plain && rng() % 12 == 0) junk_at.push_back(text.size());
  }
  if constexpr (Codec::mark_bytes != 0) {
    const size_t unit = Codec::mark_bytes;
    if (rng() % 2 == 0)
      for (size_t i = 0; i + unit <= text.size(); i += unit)
        std::reverse(text.begin() + static_cast<long>(i),
                     text.begin() + static_cast<long>(i + unit));
    if (rng() % 4 == 0 && text.size() >= unit) text.erase(0, unit);
  }
  // Random bytes inserted last to first, so that the places stay valid.
  for (auto it = junk_at.rbegin(); it != junk_at.rend(); ++it)
    if (*it <= text.size()) text.insert(*it, 1, static_cast<char>(rng()));
  if (!plain && rng() % 6 == 0 && !text.empty()) text.pop_back();  // cut the last character
  return text;
}

// A conversion with a pair's loop on a local handle: each call gets the
// input not consumed yet and a room drawn from rooms, until the input is
// used up or a call fails other than for room; then a flushing reset. What
// a call leaves past the output cursor (a character rolled back) is kept.
struct streamed {
  std::string output;
  std::string past_cursor;  // what each call left in its room past the cursor
  int error = 0;
  size_t consumed = 0;
  bool operator==(const streamed &) const = default;
  bool same_result(const streamed &o) const {
    return output == o.output && error == o.error && consumed == o.consumed;
  }
};

template <typename Pair>
streamed convert_streamed(uint32_t flags, const std::string &input,
                          const std::vector<size_t> &pieces, const std::vector<size_t> &rooms) {
  typename Pair::local_handle handle;
  generic_iconv_state *st = Pair::open_local(&handle);
  st->conv_flags = flags;
  streamed r;
  size_t offered = 0;
  size_t piece = 0;
  size_t round = 0;
  std::string buffer;
  for (;;) {
    offered = pieces.empty() ? input.size()
                             : std::min(input.size(), offered + pieces[piece++ % pieces.size()]);
    const size_t room = rooms[round++ % rooms.size()];
    buffer.assign(room + 16, '\x5A');
    char *in = const_cast<char *>(input.data()) + r.consumed;
    size_t in_left = offered - r.consumed;
    char *out = buffer.data();
    size_t out_left = room;
    const size_t result = _generic_iconv(st, &in, &in_left, &out, &out_left);
    const size_t written = room - out_left;
    for (size_t i = room; i < buffer.size(); ++i)
      if (buffer[i] != '\x5A') ADD_FAILURE() << "byte " << i << " past the room written";
    r.output.append(buffer.data(), written);
    r.past_cursor.append(buffer.data() + written, room - written);
    r.consumed = static_cast<size_t>(in - input.data());
    r.error = result == GENERIC_ICONV_FAILED ? errno : 0;
    if (round > 100000) break;
    if (r.error == E2BIG) continue;
    if (r.error == EINVAL && offered < input.size()) continue;
    if (r.error != 0 && r.error != EINVAL) break;
    if (offered == input.size()) break;
  }
  buffer.assign(64, '\0');
  char *out = buffer.data();
  size_t out_left = buffer.size();
  _generic_iconv(st, nullptr, nullptr, &out, &out_left);
  r.output.append(buffer.data(), buffer.size() - out_left);
  return r;
}

// Piece sizes or output rooms up to max; output rooms end with one that
// takes any character's longest stand-in, so that every conversion ends.
std::vector<size_t> random_sizes(std::mt19937 &rng, size_t max, size_t count, bool rooms = false) {
  std::vector<size_t> sizes(count);
  for (auto &s : sizes) s = rng() % (max + 1);
  if (std::all_of(sizes.begin(), sizes.end(), [](size_t s) { return s == 0; })) sizes[0] = 1;
  if (rooms) sizes.push_back(GENERIC_ICONV_MAX_TO_INCS * 8);
  return sizes;
}

const uint32_t FLAG_BITS[] = {SKIP_NUL,
                              ILLEGAL_REPLACE_CHARS,
                              ILLEGAL_DISCARD,
                              ILLEGAL_REPLACE_HEX,
                              ILLEGAL_RESTORE_HEX,
                              NON_ID_DISCARD,
                              NON_ID_REPLACE_HEX,
                              NON_ID_RESTORE_HEX,
                              NON_ID_TRANSLITERATE};

uint32_t flag_word(unsigned number) {
  uint32_t flags = 0;
  for (unsigned i = 0; i < std::size(FLAG_BITS); ++i)
    if (number & (1u << i)) flags |= FLAG_BITS[i];
  return flags;
}

// The level this process runs at is the one asked for, where the machine
// has it.
TEST(PairPropertiesLevel, RunsAtTheLevelAskedFor) {
  const char *asked = std::getenv("BIG5P_CPU_LEVEL");
  if (asked == nullptr) GTEST_SKIP() << "no level asked for";
  const module_cpu::cpu_level active = module_cpu::active_cpu_level();
  if (std::string(module_cpu::cpu_level_name(active)) == asked) return;
  // Only a level above the machine's may give way to a lower one.
  ASSERT_EQ(active, module_cpu::detected_cpu_level()) << asked;
  GTEST_SKIP() << "the machine lacks " << asked;
}

TYPED_TEST(PairProperties, RunKernelConvertsAsThePlainLoop) {
  using P = TypeParam;
  if constexpr (!P::has_run) {
    GTEST_SKIP() << P::name << " has no run kernel";
  } else {
    std::mt19937 rng(1);
    int failures = 0;
    for (int round = 0; round < 300 && failures < 5; ++round) {
      const std::string input = round % 3 == 1
                                    ? random_text<typename P::from_codec>(rng, rng() % 600, true)
                                    : random_text<typename P::from_codec>(rng, 1 + rng() % 300);
      const uint32_t flags = round % 3 == 0 ? 0 : flag_word(rng() % 512) & ~NON_ID_TRANSLITERATE;
      const std::vector<size_t> rooms = random_sizes(rng, round % 2 ? 7 : 700, 5, true);
      const std::vector<size_t> pieces =
          round % 4 == 0 ? std::vector<size_t>{} : random_sizes(rng, 40, 5);
      const streamed kernel = convert_streamed<typename P::pair>(flags, input, pieces, rooms);
      const streamed plain = convert_streamed<typename P::plain_pair>(flags, input, pieces, rooms);
      if (kernel == plain) continue;
      ++failures;
      ADD_FAILURE() << P::name << " flags " << std::hex << flags << std::dec << " input ["
                    << to_hex(input) << "]\n  kernel: [" << to_hex(kernel.output) << "] error "
                    << kernel.error << " consumed " << kernel.consumed << "\n  plain: ["
                    << to_hex(plain.output) << "] error " << plain.error << " consumed "
                    << plain.consumed;
    }
  }
}

TYPED_TEST(PairProperties, PiecesEqualOneCallUnderEveryFlagWord) {
  using P = TypeParam;
  std::mt19937 rng(2);
  int failures = 0;
  for (unsigned number = 0; number < 512 && failures < 5; ++number) {
    const uint32_t flags = flag_word(number);
    for (int i = 0; i < 3; ++i) {
      const std::string input = random_text<typename P::from_codec>(rng, 1 + rng() % 24);
      const streamed whole = convert_streamed<typename P::pair>(flags, input, {}, {4096});
      const streamed pieces = convert_streamed<typename P::pair>(
          flags, input, random_sizes(rng, 5, 7), random_sizes(rng, 12, 7, true));
      if (pieces.same_result(whole)) continue;
      ++failures;
      ADD_FAILURE() << P::name << " flags " << std::hex << flags << std::dec << " input ["
                    << to_hex(input) << "]\n  pieces: [" << to_hex(pieces.output) << "] error "
                    << pieces.error << " consumed " << pieces.consumed << "\n  one call: ["
                    << to_hex(whole.output) << "] error " << whole.error << " consumed "
                    << whole.consumed;
    }
  }
}

// The pair of the list that converts back, if there is one.
template <typename P>
struct reverse_of {
  template <typename Q>
  static constexpr bool reverses = std::is_same_v<typename Q::from_codec, typename P::to_codec>
      &&std::is_same_v<typename Q::to_codec, typename P::from_codec>;
};

TYPED_TEST(PairProperties, Big5pTextsGoThereAndBackUnchanged) {
  using P = TypeParam;
  if constexpr (!std::is_same_v<typename P::from_codec, big5p_codec::ops>) {
    GTEST_SKIP() << "the round trip starts in BIG5+";
  } else {
    bool found = false;
    pair_list::all::for_each([&](auto q) {
      using Q = decltype(q);
      if constexpr (reverse_of<P>::template reverses<Q>) {
        found = true;
        std::mt19937 rng(3);
        for (int round = 0; round < 100; ++round) {
          // BIG5+ text of characters whose code point's BIG5+ code is their
          // own, so that the way back gives the same bytes.
          std::string text;
          while (text.size() < 200) {
            const uint32_t cp = random_code_point(rng);
            uint32_t inc = 0;
            if (cp == 0 || big5p_codec::ops::ucs4_to_inc(&inc, &cp, sizeof cp) <= 0) continue;
            unsigned char bytes[2];
            generic_iconv_state st{};
            const int n = big5p_codec::ops::output_char(&st, inc, bytes, 2);
            generic_iconv_state rd{};
            uint32_t back = 0;
            big5p_codec::ops::read_char(&rd, bytes, static_cast<uint64_t>(n), &back);
            uint32_t ucs4[4];
            uint64_t len = 0;
            if (big5p_codec::ops::inc_to_ucs4(ucs4, &len, back) <= 0 || ucs4[0] != cp) continue;
            text.append(reinterpret_cast<const char *>(bytes), static_cast<size_t>(n));
          }
          const streamed there = convert_streamed<typename P::pair>(0, text, {}, {65536});
          ASSERT_EQ(there.error, 0) << P::name;
          const streamed back = convert_streamed<typename Q::pair>(0, there.output, {}, {65536});
          ASSERT_EQ(back.error, 0) << Q::name;
          EXPECT_EQ(to_hex(back.output), to_hex(text)) << P::name << " and back";
        }
      }
    });
    if (!found) GTEST_SKIP() << "no pair back to BIG5+";
  }
}

}  // namespace
