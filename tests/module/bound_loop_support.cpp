#include "tests/module/bound_loop_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_internal.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/cpu_level.h"
#include "tests/support/conversion.h"
#include "tests/support/machine_cpu_levels.h"

namespace bound_loop {
namespace {

struct call_result {
  size_t ret;
  int error;
  size_t in_left;
  size_t out_left;
  std::string buffer;          // the whole output buffer, the bytes past the room included
  size_t changed_past_cursor;  // the first byte past *outbuf that changed, or npos
};

// The bytes an output buffer is filled with before a call: they differ from
// place to place, so that a store past the output cursor shows even when it
// writes the bytes of a character.
std::string output_pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = byte(0xA5 ^ ((i * 0x3B) & 0xFF));
  return bytes;
}

// The input is a heap block of exactly its size, so that the address
// sanitizer catches a read past it; the output buffer holds the pattern, in
// the room and in 8 bytes past it.
call_result one_call(const loop_side &side, void *cd, const std::string &input, size_t room) {
  const std::unique_ptr<char[]> in_copy(new char[input.size()]);
  std::memcpy(in_copy.get(), input.data(), input.size());
  const std::string pattern = output_pattern(room + 8);
  std::string buffer = pattern;
  char *in = in_copy.get();
  size_t in_left = input.size();
  char *out = buffer.data();
  size_t out_left = room;
  errno = 0;
  const size_t ret = side.convert(cd, &in, &in_left, &out, &out_left);
  const int error = ret == static_cast<size_t>(-1) ? errno : 0;
  EXPECT_EQ(in, in_copy.get() + (input.size() - in_left));
  EXPECT_EQ(out, buffer.data() + (room - out_left));
  size_t changed = std::string::npos;
  for (size_t i = room - out_left; i < buffer.size() && changed == std::string::npos; ++i)
    if (buffer[i] != pattern[i]) changed = i;
  return {ret, error, in_left, out_left, buffer, changed};
}

// Nothing past the output cursor changed, unless the call ended with E2BIG:
// a character that did not fit is rolled back by moving the cursor back, and
// the bytes it had written may stay (they must then be the same on both
// sides, as the whole buffers are).
bool untouched_past_cursor(const call_result &a) {
  return a.changed_past_cursor == std::string::npos || a.error == E2BIG;
}

bool same(const call_result &a, const call_result &b) {
  return a.ret == b.ret && a.error == b.error && a.in_left == b.in_left &&
         a.out_left == b.out_left && a.buffer == b.buffer && untouched_past_cursor(a) &&
         untouched_past_cursor(b);
}

std::string describe(const call_result &a) {
  const std::string past = a.changed_past_cursor == std::string::npos
                               ? ""
                               : " (changed past the output cursor at byte " +
                                     std::to_string(a.changed_past_cursor) + ")";
  return "ret " + std::to_string(a.ret) + " errno " + std::to_string(a.error) + " left " +
         std::to_string(a.in_left) + "/" + std::to_string(a.out_left) + past + ": " +
         big5p_test::to_hex(a.buffer);
}

// A handle of each side, opened alike and closed together.
struct handle_pair {
  const loop_sides &sides;
  void *fast;
  void *reference;
  handle_pair(const loop_sides &s, uint32_t flags, bool one_shot)
      : sides(s), fast(s.fast.open(flags, one_shot)), reference(s.reference.open(flags, one_shot)) {
    EXPECT_NE(fast, generic_iconv_failed_handle());
    EXPECT_NE(reference, generic_iconv_failed_handle());
  }
  ~handle_pair() {
    sides.fast.close(fast);
    sides.reference.close(reference);
  }
  handle_pair(const handle_pair &) = delete;
  handle_pair &operator=(const handle_pair &) = delete;
};

std::string header(uint32_t flags, bool one_shot) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%#x", flags);
  return std::string(one_shot ? "one-shot " : "") + "flags " + hex;
}

}  // namespace

size_t pick(rng &r, size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(r); }

char byte(size_t b) { return static_cast<char>(static_cast<unsigned char>(b)); }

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

bool same_first_call(const loop_sides &sides, const std::string &input, size_t room, uint32_t flags,
                     bool one_shot, std::string *why) {
  const handle_pair h(sides, flags, one_shot);
  const call_result a = one_call(sides.fast, h.fast, input, room);
  const call_result b = one_call(sides.reference, h.reference, input, room);
  if (same(a, b)) return true;
  *why = header(flags, one_shot) + " input " + big5p_test::to_hex(input) + " room " +
         std::to_string(room) + "\n  fast      " + describe(a) + "\n  reference " + describe(b);
  return false;
}

void expect_same_at_every_cut_and_room(const loop_sides &sides, const std::string &text,
                                       size_t out_per_in) {
  int failures = 0;
  for (size_t cut = 0; cut <= text.size() && failures < 5; ++cut) {
    const std::string input = text.substr(0, cut);
    for (size_t room = 0; room <= out_per_in * cut + 2 && failures < 5; ++room) {
      std::string why;
      if (!same_first_call(sides, input, room, 0, false, &why)) {
        ++failures;
        ADD_FAILURE() << why;
      }
    }
  }
}

bool same_calls(const loop_sides &sides, const std::string &input, uint32_t flags, bool one_shot,
                size_t illegal_step, rng &r, std::string *why) {
  const handle_pair h(sides, flags, one_shot);
  std::string pending = input;
  for (int call = 0; call < 200 && !pending.empty(); ++call) {
    const size_t room = random_room(r);
    const call_result a = one_call(sides.fast, h.fast, pending, room);
    const call_result b = one_call(sides.reference, h.reference, pending, room);
    if (!same(a, b)) {
      *why = header(flags, one_shot) + " call " + std::to_string(call) + " room " +
             std::to_string(room) + "\n  input     " + big5p_test::to_hex(pending) +
             "\n  fast      " + describe(a) + "\n  reference " + describe(b);
      return false;
    }
    pending.erase(0, pending.size() - a.in_left);
    if (a.error == EILSEQ) pending.erase(0, illegal_step);
    if (a.error == EINVAL) break;
  }
  return true;
}

void expect_same_calls_for_seeds(const loop_sides &sides,
                                 const std::function<std::string(rng &)> &make_input,
                                 const std::function<uint32_t(rng &)> &make_flags,
                                 const std::function<size_t(uint64_t)> &illegal_step) {
  int failures = 0;
  for (uint64_t seed = 1; seed <= 20000 && failures < 5; ++seed) {
    rng r(seed);
    const std::string input = make_input(r);
    const uint32_t flags = make_flags(r);
    std::string why;
    if (!same_calls(sides, input, flags, seed % 2 == 0, illegal_step(seed), r, &why)) {
      ++failures;
      ADD_FAILURE() << "seed " << seed << " " << why;
    }
  }
}

void CpuLevelTest::SetUp() {
  const char *asked = std::getenv("BIG5P_CPU_LEVEL");
  if (asked == nullptr) return;
  const std::string asked_name(asked);
  const auto level = module_cpu::active_cpu_level();
  for (const auto l : module_cpu::CPU_LEVELS) {
    if (asked_name != module_cpu::cpu_level_name(l)) continue;
    if (!machine_cpu::has_level(static_cast<int>(l)))
      GTEST_SKIP() << "this machine has no " << asked;
    ASSERT_EQ(module_cpu::cpu_level_name(level), asked_name)
        << "the machine has " << asked << " but the module runs at another level";
  }
}

void LevelTest::SetUp() {
  if (!machine_cpu::has_level(GetParam()))
    GTEST_SKIP() << "this machine has no " << module_cpu::cpu_level_name(level());
  ASSERT_LE(level(), module_cpu::detected_cpu_level())
      << "the machine has " << module_cpu::cpu_level_name(level())
      << " but the dispatch never chooses it";
}

testing::internal::ParamGenerator<int> every_level() {
  std::vector<int> levels;
  for (const auto level : module_cpu::CPU_LEVELS) levels.push_back(static_cast<int>(level));
  return testing::ValuesIn(levels);
}

std::string level_name(const testing::TestParamInfo<int> &info) {
  return module_cpu::cpu_level_name(static_cast<module_cpu::cpu_level>(info.param));
}

void append_big5p_run_end(rng &r, std::string &s) {
  switch (pick(r, 8)) {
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

void append_big5p_input_end(rng &r, std::string &s) {
  if (pick(r, 4) == 0) s += byte(0x81 + pick(r, 0x7E));  // a lone lead byte at the end
}

uint32_t big5p_input_flags(rng &r) {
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

}  // namespace bound_loop
