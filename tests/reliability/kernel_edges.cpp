/*
 * Runs one conversion call through a CPU level's loop and through the plain loop, and reports a
 * test failure when the results differ. SetUp first works out the shape of the pair's input
 * encoding, which the text builders need because they convert BIG5+ text with another pair's plain
 * loop. Both calls then use the same two page-end buffers in turn, and each outcome keeps its own
 * copy of the output bytes, so the second call may overwrite the first's. The generator at the end
 * supplies the pair and level that the fixture looks up.
 */
#include "tests/reliability/kernel_edges.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "encodings/BIG5+_ops.h"
#include "encodings/big5p_unicode_tab.h"
#include "modules/cpu_level.h"
#include "tests/support/conversion.h"
#include "tests/support/machine_cpu_levels.h"

namespace kernel_edges {
namespace {

using level_loops::pair_loops;
using pair_loop::loop_side;

constexpr size_t PAST = 64;  // patterned bytes after a room that ends in them
constexpr size_t FAILED = static_cast<size_t>(-1);

// The multiplier is odd, so 256 bytes in a row all differ and a block copied to a wrong offset
// shows. Byte 0 is A5, byte 1 is 9E.
char pattern_byte(size_t i) { return static_cast<char>(0xA5 ^ ((i * 0x3B) & 0xFF)); }

struct outcome {
  size_t ret;
  int error;
  size_t in_left;
  size_t out_left;
  std::string bytes;  // the room, and the patterned bytes after it
  // Index from the start of the room of the first byte at or after the output cursor that lost its
  // pattern, or npos when none did.
  size_t changed_past_cursor;
  size_t written;
};

// The two fields left out follow from the others when both calls had the same room; expect_same
// judges changes past the cursor itself.
bool operator==(const outcome &a, const outcome &b) {
  return a.ret == b.ret && a.error == b.error && a.in_left == b.in_left &&
         a.out_left == b.out_left && a.bytes == b.bytes;
}

std::string describe(const outcome &o) {
  std::string s = "ret " + std::to_string(o.ret) + " errno " + std::to_string(o.error) + " left " +
                  std::to_string(o.in_left) + "/" + std::to_string(o.out_left);
  if (o.changed_past_cursor != std::string::npos)
    s += " (changed past the output cursor at byte " + std::to_string(o.changed_past_cursor) + ")";
  // What was written and the 16 bytes after it.
  return s + ": " + big5p_test::to_hex(o.bytes.substr(0, o.written + 16));
}

outcome call(const loop_side &side, const page_end::buffer &in_buf, const page_end::buffer &out_buf,
             const std::string &input, size_t room, room_end end, uint32_t flags, bool one_shot) {
  const size_t past = end == room_end::pattern ? PAST : 0;
  char *const in_start = in_buf.last(input.size());
  std::memcpy(in_start, input.data(), input.size());
  char *const out_start = out_buf.last(room + past);
  // The room is patterned too, not only the bytes after it, so a write between the final output
  // cursor and the end of the room is seen.
  for (size_t i = 0; i < room + past; ++i) out_start[i] = pattern_byte(i);

  void *cd = side.open(flags, one_shot);
  char *in = in_start;
  size_t in_left = input.size();
  char *out = out_start;
  size_t out_left = room;
  // Cleared after the open, so that an errno set there is not taken for the conversion's.
  errno = 0;
  const size_t ret = side.convert(cd, &in, &in_left, &out, &out_left);
  // errno means something only after a failure, and is read before the close can change it.
  const int error = ret == FAILED ? errno : 0;
  side.close(cd);

  // Each cursor must have moved by just as much as its count fell.
  EXPECT_EQ(in, in_start + (input.size() - in_left));
  EXPECT_EQ(out, out_start + (room - out_left));
  size_t changed = std::string::npos;
  // With room 10 and 4 bytes left, 6 were written and the search starts at byte 6.
  for (size_t i = room - out_left; i < room + past && changed == std::string::npos; ++i)
    if (out_start[i] != pattern_byte(i)) changed = i;
  return {ret,     error,          in_left, out_left, std::string(out_start, room + past),
          changed, room - out_left};
}

bool ends_with(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool starts_with(const std::string &s, const std::string &head) { return s.rfind(head, 0) == 0; }

// Two-byte BIG5+ codes of characters of the basic plane's ideographs that
// map back to the same code.
const std::vector<std::string> &wide_codes() {
  // Built once, on first use, by a single walk through the table.
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> c;
    for (const big5p_unicode_entry &e : big5p_unicode_tab) {
      if (e.ucs4 < 0x4E00 || e.ucs4 > 0x9FFF || big5p_codec::unicode_to_big5p(e.ucs4) != e.big5p)
        continue;
      // The next code is taken only if the low six bits of its second byte equal its place in the
      // list, so up to 64 codes have different second bytes. Place 0 takes a second byte such as
      // 40 or 80, place 1 one such as 41 or 81.
      if (c.size() < 64 && (e.big5p & 0x3F) == c.size() % 64)
        c.push_back({static_cast<char>(e.big5p >> 8), static_cast<char>(e.big5p & 0xFF)});
    }
    return c;
  }();
  return codes;
}

// Converts the whole of big5p with the plain loop in one call.
std::string convert_all(const pair_loops &p, const std::string &big5p) {
  void *cd = p.plain.open(0, false);
  std::string out(big5p.size() * 8 + 16, '\0');
  std::string in = big5p;
  char *ip = in.data();
  size_t in_left = in.size();
  char *op = out.data();
  size_t out_left = out.size();
  const size_t ret = p.plain.convert(cd, &ip, &in_left, &op, &out_left);
  p.plain.close(cd);
  // Zero also rules out characters converted non-identically, so the text built is what the caller
  // asked for.
  EXPECT_EQ(ret, 0u) << p.name() << " does not convert " << big5p_test::to_hex(big5p);
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::string input_form::single(size_t k) const {
  return from_big5p(std::string(1, static_cast<char>('A' + k % 26)));
}

std::string input_form::wide(size_t k) const {
  return from_big5p(wide_codes()[k % wide_codes().size()]);
}

std::string input_form::unit_bytes(uint32_t value) const {
  std::string s(unit, '\0');
  for (size_t i = 0; i < unit; ++i) {
    // FEFF in a two-byte unit gives FE FF in big-endian order and FF FE in little-endian; bits
    // above the unit's size are dropped.
    const size_t shift = 8 * (big_endian ? unit - 1 - i : i);
    s[i] = static_cast<char>(value >> shift & 0xFF);
  }
  return s;
}

std::string input_form::from_big5p(const std::string &big5p) const {
  if (from_big5p_pair == nullptr) return big5p;
  // A form that marks its byte order writes the mark before the first
  // character; the text is taken without it (read in big-endian order).
  const size_t mark =
      2 * convert_all(*from_big5p_pair, "A").size() - convert_all(*from_big5p_pair, "AA").size();
  // A two-byte mark with two-byte units makes "A" 4 bytes and "AA" 6, and 2 * 4 - 6 = 2; without a
  // mark the difference is 0. Empty text is cut at 0, because substr throws when the start lies
  // past the end.
  return convert_all(*from_big5p_pair, big5p).substr(big5p.empty() ? 0 : mark);
}

void PairLevelTest::SetUp() {
  const int level = GetParam().level;
  if (!machine_cpu::has_level(level))
    GTEST_SKIP() << "this machine has no "
                 << module_cpu::cpu_level_name(static_cast<module_cpu::cpu_level>(level));
  const pair_loops &p = pair();
  form_.name = p.from;
  if (starts_with(p.from, "UCS-2") || starts_with(p.from, "UTF-16")) form_.unit = 2;
  if (starts_with(p.from, "UCS-4") || starts_with(p.from, "UTF-32")) form_.unit = 4;
  // A name without a byte-order suffix counts as big-endian.
  form_.big_endian = !ends_with(p.from, "LE");
  if (p.from != "BIG5+") {
    form_.from_big5p_pair = level_loops::find_pair("BIG5+", p.from);
    ASSERT_NE(form_.from_big5p_pair, nullptr) << "no pair from BIG5+ to " << p.from;
  }
  // Measured by converting, so the unit and the pair from BIG5+ must be set by now.
  form_.single_bytes = form_.single(0).size();
  form_.wide_bytes = form_.wide(0).size();
  ASSERT_GT(form_.single_bytes, 0u);
  ASSERT_GT(form_.wide_bytes, 0u);
}

const pair_loops &PairLevelTest::pair() const { return level_loops::every_pair()[GetParam().pair]; }

size_t PairLevelTest::expect_same(const std::string &input, size_t room, room_end end,
                                  uint32_t flags, bool one_shot) {
  const pair_loops &p = pair();
  // Turns the level into its index in CPU_LEVELS, which also indexes the pair's loops. The search
  // has no end check: the level must be in that list, as those from every_pair_level are.
  size_t level_index = 0;
  while (static_cast<int>(module_cpu::CPU_LEVELS[level_index]) != GetParam().level) ++level_index;
  const outcome fast = call(p.at[level_index], in_, out_, input, room, end, flags, one_shot);
  const outcome plain = call(p.plain, in_, out_, input, room, end, flags, one_shot);
  // Bytes past the cursor may change only when the call ended with E2BIG, and even then the
  // comparison of bytes requires both loops to leave the same ones.
  const bool past_kept = (fast.changed_past_cursor == std::string::npos &&
                          plain.changed_past_cursor == std::string::npos) ||
                         fast.error == E2BIG;
  // The counter moves only on a difference, as the last operand is reached only then.
  if ((!(fast == plain) || !past_kept) && ++failures_ <= 10) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%#x", flags);
    ADD_FAILURE() << p.name() << (one_shot ? " one-shot" : "") << " flags " << hex << " input "
                  << big5p_test::to_hex(input) << " (" << input.size() << " bytes) room " << room
                  << (end == room_end::guard ? " before an unreadable page" : "") << "\n  kernel "
                  << describe(fast) << "\n  plain  " << describe(plain);
  }
  return room - plain.out_left;
}

std::string PairLevelTest::plain_output(const std::string &input, uint32_t flags) {
  const size_t room = ample(input.size());
  // The guard end adds no patterned bytes, so the outcome holds the room alone.
  const outcome o = call(pair().plain, in_, out_, input, room, room_end::guard, flags, false);
  return o.bytes.substr(0, room - o.out_left);
}

testing::internal::ParamGenerator<pair_level> every_pair_level() {
  std::vector<pair_level> all;
  for (size_t p = 0; p < level_loops::every_pair().size(); ++p)
    if (level_loops::every_pair()[p].has_run)
      for (const auto level : module_cpu::CPU_LEVELS) {
#if !defined(__x86_64__)
        // The levels above the portable one are x86-64's; a build for
        // another processor has no kernels for them to hold.
        if (level != module_cpu::cpu_level::scalar) continue;
#endif
        all.push_back({p, static_cast<int>(level)});
      }
  return testing::ValuesIn(all);
}

void PrintTo(const pair_level &p, std::ostream *os) {
  *os << level_loops::every_pair()[p.pair].name() << " at "
      << module_cpu::cpu_level_name(static_cast<module_cpu::cpu_level>(p.level));
}

std::string pair_level_name(const testing::TestParamInfo<pair_level> &info) {
  const pair_loops &p = level_loops::every_pair()[info.param.pair];
  std::string name =
      p.from + "_" + p.to + "_" +
      module_cpu::cpu_level_name(static_cast<module_cpu::cpu_level>(info.param.level));
  // GoogleTest accepts only letters, digits and underscores here, so "UCS-2BE" becomes "UCS_2BE"
  // and "BIG5+" becomes "BIG5_". Names must stay distinct after this.
  for (char &c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
  return name;
}

}  // namespace kernel_edges
