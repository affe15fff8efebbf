// Binding a handle to a pair: a handle built in the caller's storage
// (open_local) converts exactly as a module handle does and allocates
// nothing; both pairs work side by side in one program; the loop compiled
// for the UCS-2BE to BIG5+ pair gives what the descriptor-driven loop gives;
// and a handle with an inc_to_ucs4_hook is converted by the descriptor-driven
// loop, which honours the hook.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_internal.h"
#include "generic_iconv/iconv_common_impl.h"
#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "modules/big5p_ucs2be_run.h"
#include "modules/ucs2be_big5p/run.h"
#include "tests/support/conversion.h"
#include "tests/support/failing_allocator.h"

namespace {

// The two pairs as the modules name them.
using big5p_to_ucs2be = generic_iconv_pair<big5p_codec::ops, ucs2_codec::ops, big5p_ucs2be::kernel>;
using ucs2be_to_big5p = generic_iconv_pair<ucs2_codec::ops, big5p_codec::ops, ucs2be_big5p::kernel>;

using big5p_test::call_result;
using big5p_test::convert;
using big5p_test::flush;
using big5p_test::from_hex;
using big5p_test::to_hex;

// What a handle made of a few calls: each call's outcome, joined.
std::string script(void *cd, const std::string &first, const std::string &second, size_t room) {
  std::string out;
  for (const call_result &r : {convert(cd, first, room), convert(cd, second, room), flush(cd, 64)})
    out += to_hex(r.written) + " ret " + std::to_string(r.result) + " errno " +
           std::to_string(r.error) + " left " + std::to_string(r.in_left) + " | ";
  return out;
}

TEST(PairBinding, LocalHandleConvertsAsAModuleHandle) {
  struct case_ {
    int flags;
    const char *first;
    const char *second;
    size_t room;
  };
  const case_ cases[] = {
      {0, "41 A4 40 A4", "41 42", 64},  // a character across the calls
      {0, "41 A4 40 42", "", 3},        // output room ends a call
      {ILLEGAL_REPLACE_HEX, "80 41 FF", "A4 40", 64},
      {ILLEGAL_RESTORE_HEX, "49 4C 2D", "2D 34 31 49 4C", 64},  // held across calls and flushed
  };
  for (const case_ &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << " " << c.first);
    void *module = _icv_open_attr(c.flags, nullptr);
    ASSERT_NE(module, generic_iconv_failed_handle());
    big5p_to_ucs2be::local_handle local;
    generic_iconv_state *st = big5p_to_ucs2be::open_local(&local);
    st->conv_flags = static_cast<uint32_t>(c.flags);
    EXPECT_EQ(script(st, from_hex(c.first), from_hex(c.second), c.room),
              script(module, from_hex(c.first), from_hex(c.second), c.room));
    _icv_close(module);
  }
}

TEST(PairBinding, LocalHandleAllocatesNothing) {
  if (!failing_allocator::available()) GTEST_SKIP() << "the sanitizer owns the allocator";
  failing_allocator::count_calls_from(failing_allocator::executable_code());
  failing_allocator::arm(0);
  big5p_to_ucs2be::local_handle local;
  generic_iconv_state *st = big5p_to_ucs2be::open_local(&local);
  const call_result r = convert(st, from_hex("41 A4 40"), 8);
  const call_result reset = flush(st, 8);
  failing_allocator::disarm();
  EXPECT_EQ(to_hex(r.written), "00 41 4E 00");
  EXPECT_EQ(reset.result, 0u);
  EXPECT_EQ(failing_allocator::calls(), 0);
}

TEST(PairBinding, BothPairsInOneProgram) {
  const std::string big5p = from_hex("41 A4 40 F9 DD 80 C8 FE 42");
  big5p_to_ucs2be::local_handle there;
  generic_iconv_state *to_ucs2 = big5p_to_ucs2be::open_local(&there);
  to_ucs2->conv_flags = ILLEGAL_REPLACE_HEX;
  const call_result ucs2 = convert(to_ucs2, big5p, 64);
  ASSERT_EQ(ucs2.result, 0u);
  ucs2be_to_big5p::local_handle back;
  generic_iconv_state *to_big5p = ucs2be_to_big5p::open_local(&back);
  to_big5p->conv_flags = ILLEGAL_RESTORE_HEX;
  const call_result again = convert(to_big5p, ucs2.written, 64);
  EXPECT_EQ(again.result, 0u);
  EXPECT_EQ(to_hex(again.written), to_hex(big5p));
}

// The reverse pair's bound loop against the descriptor-driven loop: the same
// calls on two handles give the same result, errno, cursors and output
// buffer, past the cursor included.
TEST(PairBinding, ReverseBoundLoopGivesWhatTheDescriptorLoopGives) {
  const uint32_t flag_words[] = {0,
                                 ILLEGAL_DISCARD,
                                 ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX,
                                 NON_ID_DISCARD,
                                 NON_ID_TRANSLITERATE,
                                 ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX};
  // Code units: ASCII and the letters of the escapes, ideographs, ones
  // BIG5+ cannot write or only through a substitute, surrogates, non-characters.
  const uint16_t units[] = {0x0041, 0x0049, 0x004C, 0x004E, 0x002D, 0x0034, 0x0000, 0x4E00,
                            0x2554, 0x00E9, 0xFFFD, 0x2F00, 0x00A0, 0xD800, 0xFFFE};
  std::mt19937 rng(7);
  int failures = 0;
  for (int n = 0; n < 3000 && failures < 3; ++n) {
    std::string input;
    for (size_t k = rng() % 24; k != 0; --k) {
      const uint16_t u = units[rng() % std::size(units)];
      input += static_cast<char>(u >> 8);
      input += static_cast<char>(u & 0xFF);
    }
    if (rng() % 4 == 0) input += '\0';  // a lone byte at the end
    const uint32_t flags = flag_words[rng() % std::size(flag_words)];
    ucs2be_to_big5p::local_handle a_storage, b_storage;
    generic_iconv_state *bound = ucs2be_to_big5p::open_local(&a_storage);
    generic_iconv_state *runtime = ucs2be_to_big5p::open_local(&b_storage);
    bound->conv_flags = runtime->conv_flags = flags;
    std::string pending = input;
    for (int call = 0; call < 100 && !pending.empty(); ++call) {
      const size_t room = rng() % 4 == 0 ? 64 : rng() % 14;
      std::string outs[2];
      size_t results[2], in_left[2], out_left[2];
      int errors[2];
      for (int side = 0; side < 2; ++side) {
        std::string in = pending;
        outs[side].assign(room + 4, '\xA5');
        char *ip = in.data(), *op = outs[side].data();
        in_left[side] = in.size();
        out_left[side] = room;
        errno = 0;
        results[side] = side == 0 ? _generic_iconv(bound, &ip, &in_left[side], &op, &out_left[side])
                                  : generic_iconv_convert_runtime(runtime, &ip, &in_left[side], &op,
                                                                  &out_left[side]);
        errors[side] = errno;
      }
      if (results[0] != results[1] || errors[0] != errors[1] || in_left[0] != in_left[1] ||
          out_left[0] != out_left[1] || outs[0] != outs[1]) {
        ++failures;
        ADD_FAILURE() << "flags 0x" << std::hex << flags << std::dec << " call " << call << " room "
                      << room << " input " << to_hex(pending) << "\n  bound   " << to_hex(outs[0])
                      << "\n  runtime " << to_hex(outs[1]);
        break;
      }
      pending.erase(0, pending.size() - in_left[0]);
      if (errors[0] == EILSEQ && !pending.empty()) pending.erase(0, 2);
      if (errors[0] == EINVAL) break;
    }
  }
}

// A case of one span call on a new local handle: what it consumed and
// wrote, the error, and for EILSEQ the length of the sequence at the stop as
// the reader gave it, and whether it is a character the target cannot write.
struct span_case {
  const char *input;
  generic_iconv_span_mode mode;
  size_t room;
  size_t consumed;
  const char *written;
  int error;
  size_t illegal_length;
  bool non_identical;
  uint32_t code_point;
  uint64_t num_non_identical;
};

template <typename Pair>
void expect_span_cases(std::initializer_list<span_case> cases) {
  for (const span_case &c : cases) {
    SCOPED_TRACE(c.input);
    typename Pair::local_handle h;
    generic_iconv_state *st = Pair::open_local(&h);
    const std::string in = from_hex(c.input);
    std::string out(c.room, '\0');
    const generic_iconv_span_result r =
        Pair::convert_span(st, reinterpret_cast<const unsigned char *>(in.data()), in.size(),
                           reinterpret_cast<unsigned char *>(out.data()), out.size(), c.mode);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(to_hex(out.substr(0, r.written)), c.written);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.illegal_length, c.illegal_length);
    EXPECT_EQ(r.non_identical, c.non_identical);
    EXPECT_EQ(r.code_point, c.code_point);
    EXPECT_EQ(r.num_non_identical, c.num_non_identical);
  }
}

constexpr auto POLICIES = generic_iconv_span_mode::policies;
constexpr auto STOP = generic_iconv_span_mode::stop_at_non_identical;

TEST(PairBinding, SpanCallSaysWhereAndWhyItStopped) {
  expect_span_cases<big5p_to_ucs2be>({
      {"41 A4 40", POLICIES, 64, 3, "00 41 4E 00", 0, 0, false, 0, 0},
      {"41 80 42", POLICIES, 64, 1, "00 41", EILSEQ, 1, false, 0, 0},
      {"41 A4 0A 42", POLICIES, 64, 1, "00 41", EILSEQ, 2, false, 0, 0},  // lead, non-trail
      {"41 A4", POLICIES, 64, 1, "00 41", EINVAL, 0, false, 0, 0},
      {"41 A4 40", POLICIES, 3, 1, "00 41", E2BIG, 0, false, 0, 0},
  });
  // U+00E9 has no BIG5+ code. Under the policies it is a non-identical
  // conversion ("?"), counted; under stop_at_non_identical the call stops
  // before it and names it.
  expect_span_cases<ucs2be_to_big5p>({
      {"00 41 00 E9 00 42", POLICIES, 64, 6, "41 3F 42", 0, 0, false, 0, 1},
      {"00 41 00 E9 00 42", STOP, 64, 2, "41", EILSEQ, 2, true, 0xE9, 0},
      {"00 41 D8 00 00 42", STOP, 64, 2, "41", EILSEQ, 2, false, 0, 0},  // a surrogate
      {"4E 00 00", STOP, 64, 2, "A4 40", EINVAL, 0, false, 0, 0},
  });
}

int every_code_is_x(uint32_t *ucs4, uint64_t *ucs4_len, uint32_t) {
  *ucs4 = 'X';
  *ucs4_len = sizeof(uint32_t);
  return sizeof(uint32_t);
}

TEST(PairBinding, HandleWithAHookIsConvertedThroughTheDescriptors) {
  auto *st = static_cast<generic_iconv_state *>(_icv_open());
  ASSERT_NE(st, generic_iconv_failed_handle());
  EXPECT_NE(st->bound_convert, nullptr);
  st->inc_to_ucs4_hook = every_code_is_x;
  EXPECT_EQ(to_hex(convert(st, from_hex("41 A4 40"), 8).written), "00 58 00 58");
  _icv_close(st);
}

}  // namespace
