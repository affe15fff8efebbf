// The module's conversion loop, compiled with the pair's operations bound and
// with runs of ASCII and two-byte characters converted at once, against the
// engine's loop that calls every operation through the descriptors: the same
// calls on two handles with the same flags must give the same return value,
// errno, cursors and output buffer (including the bytes past the output
// cursor, which neither may touch) at every call.
//
// Half the cases set the handle's one-shot mode, as _icv_iconvstr does.
// Inputs come from a fixed seed and are built of long runs (ASCII, valid and
// unmapped pairs, NUL, broken pairs, a lone lead byte at the end), so that a
// run ends at every kind of character and at every output room.
//
// The module converts whole 64-byte blocks at the CPU level chosen for the
// process; CTest runs this program once per level (BIG5P_CPU_LEVEL), and the
// block cases put every kind of odd byte at every place of a block and cut
// input and output at every point of a few blocks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_internal.h"
#include "generic_iconv/iconv_common_impl.h"
#include "encodings/unicode_big5p_tab.h"
#include "modules/big5p_ucs2be/cpu_level.h"
#include "modules/ucs2be_to_big5p.h"
#include "tests/support/conversion.h"

namespace {

using rng = std::mt19937_64;

size_t pick(rng &r, size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(r); }

char byte(size_t b) { return static_cast<char>(static_cast<unsigned char>(b)); }

std::string random_input(rng &r) {
  std::string s;
  const size_t runs = 1 + pick(r, 8);
  for (size_t i = 0; i < runs; ++i) {
    const size_t kind = pick(r, 8);
    const size_t length = kind == 0 ? 64 + pick(r, 200) : kind < 3 ? 16 + pick(r, 48) : pick(r, 6);
    for (size_t k = 0; k < length; ++k) {
      switch (pick(r, 10)) {
        case 0:
        case 1:
        case 2:
          s += byte(0x01 + pick(r, 0x7F));  // ASCII, not NUL
          break;
        case 3:
        case 4:
        case 5:
          s += byte(0xA4 + pick(r, 3));  // common ideographs
          s += byte(0x40 + pick(r, 0x3F));
          break;
        case 6:
          s += byte(0x81 + pick(r, 0x7E));  // any pair of the grid
          s += byte(0x40 + pick(r, 0xBF));
          break;
        default:
          s += byte(0x20 + pick(r, 0x5F));
          break;
      }
    }
    switch (pick(r, 8)) {  // what ends the run
      case 0:
        s += '\0';
        break;
      case 1:
        s += "\x81\x39";  // a lead byte and a byte that is no trail byte
        break;
      case 2:
        s += byte(0x80 + pick(r, 2) * 0x7F);  // 0x80 or 0xFF
        break;
      case 3:
        s += "IL--A4";  // restorable text
        break;
      default:
        break;
    }
  }
  if (pick(r, 4) == 0) s += byte(0x81 + pick(r, 0x7E));  // a lone lead byte at the end
  return s;
}

uint32_t random_flags(rng &r) {
  static const uint32_t choices[] = {0,
                                     SKIP_NUL,
                                     ILLEGAL_DISCARD,
                                     ILLEGAL_REPLACE_CHARS,
                                     ILLEGAL_REPLACE_HEX,
                                     ILLEGAL_REPLACE_HEX | SKIP_NUL,
                                     ILLEGAL_RESTORE_HEX,
                                     NON_ID_RESTORE_HEX | ILLEGAL_DISCARD};
  return choices[pick(r, std::size(choices))];
}

// Output room for one call: often odd and small, sometimes ample.
size_t random_room(rng &r) {
  switch (pick(r, 8)) {
    case 0:
      return 128 + pick(r, 1000);  // room for several blocks
    case 1:
    case 2:
      return 64 + pick(r, 200);
    default:
      return pick(r, 40);
  }
}

struct call_result {
  size_t ret;
  int error;
  size_t in_left;
  size_t out_left;
  std::string buffer;  // the whole output buffer, sentinel bytes included
};

using convert_fn = size_t (*)(void *, char **, size_t *, char **, size_t *);

size_t bound(void *cd, char **in, size_t *in_left, char **out, size_t *out_left) {
  return _icv_iconv(cd, in, in_left, out, out_left);
}

size_t runtime(void *cd, char **in, size_t *in_left, char **out, size_t *out_left) {
  return generic_iconv_convert_runtime(static_cast<generic_iconv_state *>(cd), in, in_left, out,
                                       out_left);
}

call_result one_call(convert_fn fn, void *cd, const std::string &input, size_t room) {
  std::string in_copy = input;
  std::string buffer(room + 8, '\xA5');
  char *in = in_copy.data();
  size_t in_left = in_copy.size();
  char *out = buffer.data();
  size_t out_left = room;
  errno = 0;
  const size_t ret = fn(cd, &in, &in_left, &out, &out_left);
  const int error = ret == static_cast<size_t>(-1) ? errno : 0;
  EXPECT_EQ(in, in_copy.data() + (in_copy.size() - in_left));
  EXPECT_EQ(out, buffer.data() + (room - out_left));
  return {ret, error, in_left, out_left, buffer};
}

// The level this run of the program is for: the one BIG5P_CPU_LEVEL names,
// where the CPU has it.
class BoundLoop : public testing::Test {
 protected:
  void SetUp() override {
    const char *asked = std::getenv("BIG5P_CPU_LEVEL");
    const auto level = big5p_ucs2be::active_cpu_level();
    if (asked != nullptr && std::string(asked) != big5p_ucs2be::cpu_level_name(level))
      GTEST_SKIP() << "this CPU has no " << asked
                   << " (best: " << big5p_ucs2be::cpu_level_name(level) << ")";
  }
};

bool same(const call_result &a, const call_result &b) {
  return a.ret == b.ret && a.error == b.error && a.in_left == b.in_left &&
         a.out_left == b.out_left && a.buffer == b.buffer;
}

std::string describe(const call_result &a) {
  return "ret " + std::to_string(a.ret) + " errno " + std::to_string(a.error) + " left " +
         std::to_string(a.in_left) + "/" + std::to_string(a.out_left) + ": " +
         big5p_test::to_hex(a.buffer);
}

// One call on a fresh bound handle and on a fresh descriptor-driven one.
bool same_first_call(const std::string &input, size_t room, uint32_t flags, bool one_shot,
                     std::string *why) {
  void *fast = _icv_open_attr(static_cast<int>(flags), nullptr);
  void *reference = _icv_open_attr(static_cast<int>(flags), nullptr);
  static_cast<generic_iconv_state *>(fast)->via_iconvstr = one_shot;
  static_cast<generic_iconv_state *>(reference)->via_iconvstr = one_shot;
  const call_result a = one_call(bound, fast, input, room);
  const call_result b = one_call(runtime, reference, input, room);
  _icv_close(fast);
  _icv_close(reference);
  if (same(a, b)) return true;
  *why = std::string(one_shot ? "one-shot " : "") + "input " + big5p_test::to_hex(input) +
         " room " + std::to_string(room) + "\n  bound   " + describe(a) + "\n  runtime " +
         describe(b);
  return false;
}

// Clean text of ASCII and pairs, mixed in short runs as real text is, with
// 0x80 and 0x7F trail bytes among them.
std::string clean_text(rng &r, size_t length) {
  std::string s;
  while (s.size() < length) {
    switch (pick(r, 6)) {
      case 0:
      case 1:
        for (size_t k = 1 + pick(r, 6); k > 0; --k) s += byte(0x20 + pick(r, 0x5F));
        break;
      case 2:
        s += byte(0x81 + pick(r, 0x7E));
        s += byte(0x40 + pick(r, 0x3F));  // trail bytes 0x40-0x7E
        break;
      default:
        s += byte(0xA4 + pick(r, 0x20));
        s += byte(0x7F + pick(r, 0x80));  // trail bytes 0x7F-0xFE
        break;
    }
  }
  return s;
}

// Every kind of byte the block paths leave to the character loop, put at
// every place of the first blocks of clean text (and one byte either side
// of a pair): NUL, 0x80, 0xFF, a lead byte before a byte that is no trail
// byte, and the input cut after a lead byte.
TEST_F(BoundLoop, OddBytesAtEveryPlaceOfABlockGoToTheCharacterLoop) {
  rng r(7);
  const std::string text = clean_text(r, 300);
  const std::string odd[] = {std::string(1, '\0'), "\x80",     "\xFF",
                             "\xA4\x39",           "\xA4\x00", "\xFE\xFF"};
  int failures = 0;
  for (const std::string &o : odd) {
    for (size_t at = 0; at < 200 && failures < 5; ++at) {
      for (uint32_t flags : {0u, ILLEGAL_REPLACE_HEX}) {
        std::string input = text;
        input.replace(at, o.size(), o);
        std::string why;
        if (!same_first_call(input, 2 * input.size(), flags, flags != 0, &why)) {
          ++failures;
          ADD_FAILURE() << why;
        }
      }
    }
  }
  for (size_t cut = 1; cut < 200 && failures < 5; ++cut) {
    std::string input = text.substr(0, cut) + "\xA4";
    std::string why;
    if (!same_first_call(input, 2 * input.size(), 0, cut % 2 == 0, &why)) {
      ++failures;
      ADD_FAILURE() << why;
    }
  }
}

// Input cut at every point of a few blocks (inside pairs too) and output
// room of every size up to what the whole text needs.
TEST_F(BoundLoop, EveryInputCutAndEveryOutputRoom) {
  rng r(11);
  const std::string text = clean_text(r, 200);
  int failures = 0;
  for (size_t cut = 0; cut <= text.size() && failures < 5; ++cut) {
    const std::string input = text.substr(0, cut);
    for (size_t room = 0; room <= 2 * cut + 2 && failures < 5; ++room) {
      std::string why;
      if (!same_first_call(input, room, 0, false, &why)) {
        ++failures;
        ADD_FAILURE() << why;
      }
    }
  }
}

TEST_F(BoundLoop, GivesWhatTheDescriptorLoopGivesAtEveryCall) {
  int failures = 0;
  for (uint64_t seed = 1; seed <= 20000 && failures < 5; ++seed) {
    rng r(seed);
    const std::string input = random_input(r);
    const uint32_t flags = random_flags(r);
    void *fast = _icv_open_attr(static_cast<int>(flags), nullptr);
    void *reference = _icv_open_attr(static_cast<int>(flags), nullptr);
    ASSERT_NE(fast, reinterpret_cast<void *>(-1));
    ASSERT_NE(reference, reinterpret_cast<void *>(-1));
    // Half the cases run the loop as a one-shot conversion does (NUL ends
    // it, an incomplete final character is replaced).
    const bool one_shot = seed % 2 == 0;
    static_cast<generic_iconv_state *>(fast)->via_iconvstr = one_shot;
    static_cast<generic_iconv_state *>(reference)->via_iconvstr = one_shot;
    std::string pending = input;
    for (int call = 0; call < 200 && !pending.empty(); ++call) {
      const size_t room = random_room(r);
      const call_result a = one_call(bound, fast, pending, room);
      const call_result b = one_call(runtime, reference, pending, room);
      if (a.ret != b.ret || a.error != b.error || a.in_left != b.in_left ||
          a.out_left != b.out_left || a.buffer != b.buffer) {
        ++failures;
        ADD_FAILURE() << "seed " << seed << (one_shot ? " one-shot" : "") << " flags 0x" << std::hex
                      << flags << std::dec << " call " << call << " room " << room << "\n  input "
                      << big5p_test::to_hex(pending) << "\n  bound   ret " << a.ret << " errno "
                      << a.error << " left " << a.in_left << "/" << a.out_left << ": "
                      << big5p_test::to_hex(a.buffer) << "\n  runtime ret " << b.ret << " errno "
                      << b.error << " left " << b.in_left << "/" << b.out_left << ": "
                      << big5p_test::to_hex(b.buffer);
        break;
      }
      pending.erase(0, pending.size() - a.in_left);
      // After an illegal sequence the caller steps over one byte; after an
      // incomplete character there is nothing more to come.
      if (a.error == EILSEQ && !pending.empty()) pending.erase(0, 1);
      if (a.error == EINVAL) break;
    }
    _icv_close(fast);
    _icv_close(reference);
  }
}

// The other pair, UCS-2BE to BIG5+: its bound loop (with runs of ASCII and
// of characters with a code converted at once) against the descriptor loop,
// on handles in the test's storage. Units come in long runs of ASCII, of
// characters with a code, and of every kind the run leaves to the loop: NUL,
// U+FFFD and other characters without a code, surrogates, U+FFFE, a lone
// byte at the end.
std::string random_ucs2(rng &r) {
  std::string s;
  auto unit = [&s](uint32_t u) {
    s += byte(u >> 8);
    s += byte(u & 0xFF);
  };
  const size_t runs = 1 + pick(r, 8);
  for (size_t i = 0; i < runs; ++i) {
    const size_t length = pick(r, 4) == 0 ? 16 + pick(r, 100) : pick(r, 6);
    const bool ascii = pick(r, 2) == 0;
    for (size_t k = 0; k < length; ++k)
      unit(ascii ? 0x20 + pick(r, 0x5F)
                 : unicode_big5p_tab[pick(r, UNICODE_BIG5P_TAB_ROWS)].unicode);
    static const uint32_t odd[] = {0x0000, 0xFFFD, 0x00E9, 0xD800, 0xDFFF, 0xFFFE, 0xFFFF, 0x2F00};
    if (pick(r, 2) == 0) unit(odd[pick(r, std::size(odd))]);
  }
  if (pick(r, 4) == 0) s += byte(0x4E);  // half a unit at the end
  return s;
}

size_t reverse_bound(void *cd, char **in, size_t *in_left, char **out, size_t *out_left) {
  return ucs2be_to_big5p::convert(static_cast<generic_iconv_state *>(cd), in, in_left, out,
                                  out_left);
}

TEST(ReverseBoundLoop, GivesWhatTheDescriptorLoopGivesAtEveryCall) {
  static const uint32_t flag_words[] = {0,
                                        NON_ID_DISCARD,
                                        NON_ID_REPLACE_HEX,
                                        NON_ID_TRANSLITERATE,
                                        ILLEGAL_REPLACE_HEX | NON_ID_REPLACE_HEX,
                                        ILLEGAL_DISCARD | SKIP_NUL,
                                        ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX};
  int failures = 0;
  for (uint64_t seed = 1; seed <= 5000 && failures < 5; ++seed) {
    rng r(seed);
    const std::string input = random_ucs2(r);
    const uint32_t flags = flag_words[pick(r, std::size(flag_words))];
    ucs2be_to_big5p::local_handle fast_handle;
    ucs2be_to_big5p::local_handle reference_handle;
    generic_iconv_state *fast = ucs2be_to_big5p::open_local(&fast_handle);
    generic_iconv_state *reference = ucs2be_to_big5p::open_local(&reference_handle);
    const bool one_shot = seed % 2 == 0;
    for (generic_iconv_state *st : {fast, reference}) {
      st->conv_flags = flags;
      st->via_iconvstr = one_shot;
    }
    std::string pending = input;
    for (int call = 0; call < 200 && !pending.empty(); ++call) {
      const size_t room = random_room(r);
      const call_result a = one_call(reverse_bound, fast, pending, room);
      const call_result b = one_call(runtime, reference, pending, room);
      if (!same(a, b)) {
        ++failures;
        ADD_FAILURE() << "seed " << seed << (one_shot ? " one-shot" : "") << " flags 0x" << std::hex
                      << flags << std::dec << " call " << call << " room " << room << "\n  input "
                      << big5p_test::to_hex(pending) << "\n  bound   " << describe(a)
                      << "\n  runtime " << describe(b);
        break;
      }
      pending.erase(0, pending.size() - a.in_left);
      if (a.error == EILSEQ && pending.size() >= 2) pending.erase(0, 2);
      if (a.error == EINVAL || a.error == EILSEQ) {
        if (pending.size() < 2) break;
      }
    }
  }
}

}  // namespace
