// One-shot string conversion: its failure table row by row, the two honoured
// flag bits, the flush and errno rules, and independent concurrent calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "tests/engine/engine_support.h"

namespace engine_test {
namespace {

struct oneshot_case {
  const char *name;
  int flags;
  std::string input;
  size_t room;
  int error;  // expected errno; 0: the call returns 0 and errno is 0
  std::string written;
  size_t in_left;
};

void PrintTo(const oneshot_case &c, std::ostream *os) { *os << c.name; }

const int SKIP = static_cast<int>(SKIP_NUL);
const int CHARS = static_cast<int>(ILLEGAL_REPLACE_CHARS);

// A NUL that ends the input is not consumed: 41 00 42 leaves 2 bytes, while with SKIP it is
// consumed without output and all 3 bytes go. Flag bits other than the two honoured ones have no
// effect, so 0x0100 still gives EILSEQ and 0x0102 behaves like CHARS alone. An incomplete end is
// replaced under CHARS, but only if it fits: with room 2, 41 fills the output and A4 stays unread
// with E2BIG.
std::vector<oneshot_case> oneshot_cases() {
  return {
      {"WholeInput", 0, H("41 A4 40"), 6, 0, H("00 41 4E 00"), 0},
      {"EmptyInput", 0, "", 4, 0, "", 0},
      {"NulEndsInput", 0, H("41 00 42"), 8, 0, H("00 41"), 2},
      {"NulFirst", 0, H("00 41"), 8, 0, "", 2},
      {"SkipNul", SKIP, H("41 00 42"), 8, 0, H("00 41 00 42"), 0},
      {"SkipNulOnly", SKIP, H("00 00"), 8, 0, "", 0},
      {"OutputTooSmall", 0, H("41 42"), 3, E2BIG, H("00 41"), 1},
      {"PairTooBig", 0, H("41 A4 40"), 3, E2BIG, H("00 41"), 2},
      {"Illegal", 0, H("41 80 42"), 8, EILSEQ, H("00 41"), 2},
      {"IllegalReplaced", CHARS, H("41 80 42"), 8, 0, H("00 41 00 3F 00 42"), 0},
      {"Incomplete", 0, H("41 A4"), 8, EINVAL, H("00 41"), 1},
      {"IncompleteReplaced", CHARS, H("41 A4"), 8, 0, H("00 41 00 3F"), 0},
      {"IncompleteOnlyReplaced", CHARS, H("A4"), 8, 0, H("00 3F"), 0},
      {"IncompleteReplacedNoRoom", CHARS, H("41 A4"), 2, E2BIG, H("00 41"), 1},
      {"DiscardDropped", 0x0100, H("41 80"), 8, EILSEQ, H("00 41"), 1},
      {"DiscardDroppedReplaceKept", 0x0102, H("41 80"), 8, 0, H("00 41 00 3F"), 0},
      {"HexDropped", 0x0200, H("80"), 16, EILSEQ, "", 1},
      {"RestoreDropped", 0x2400, "IL--41", 16, 0, T("IL--41"), 0},
      {"SkipAndReplace", SKIP | CHARS, H("00 80 41 00 A4"), 16, 0, H("00 3F 00 41 00 3F"), 0},
      {"AllBits", -1, H("00 80 A4"), 16, 0, H("00 3F 00 3F"), 0},
  };
}

struct oneshot_result {
  size_t result;
  int error;
  std::string written;
  size_t in_left;
  size_t out_left;
};

oneshot_result oneshot(const entry_points &ep, const oneshot_case &c) {
  std::vector<char> in(c.input.begin(), c.input.end());
  // This byte also makes the vector non-empty, so that an empty input still passes a non-null
  // pointer; a null one would ask for a reset instead.
  in.push_back('\x7E');  // beyond the input: must never be read
  std::vector<char> out(c.room + 1, '\x55');
  size_t in_left = c.input.size();
  size_t out_left = c.room;
  // A successful call is expected to set errno to 0, which can be seen only if it starts as
  // something else.
  errno = EDOM;
  const size_t result = ep.iconvstr(in.data(), &in_left, out.data(), &out_left, c.flags);
  // errno is saved at once, before building the string below, which may allocate and change it.
  const int error = errno;
  // The output length is worked out from the room used up: room 6 with 2 left means 4 bytes were
  // written.
  return {result, error, std::string(out.data(), c.room - out_left), in_left, out_left};
}

// The room left is not compared here; OutputLeftIsTheRoomNotWritten covers it with a fixed number.
void check_oneshot(const oneshot_case &c, const oneshot_result &r) {
  EXPECT_EQ(r.result, c.error == 0 ? 0 : FAILED);
  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(big5p_test::to_hex(r.written), big5p_test::to_hex(c.written));
  EXPECT_EQ(r.in_left, c.in_left);
}

class OneShotCase : public testing::TestWithParam<std::tuple<side, oneshot_case>> {};

TEST_P(OneShotCase, Converts) {
  const oneshot_case &c = std::get<1>(GetParam());
  check_oneshot(c, oneshot(entry(std::get<0>(GetParam())), c));
}

INSTANTIATE_TEST_SUITE_P(OneShot, OneShotCase,
                         testing::Combine(testing::ValuesIn(both_sides),
                                          testing::ValuesIn(oneshot_cases())),
                         case_name<oneshot_case>);

class OneShotCall : public testing::TestWithParam<side> {
 protected:
  const entry_points &ep() const { return entry(GetParam()); }
};

// 41 and the pair A4 40 give two bytes each, so 4 of the 6 bytes are used and 2 remain.
TEST_P(OneShotCall, OutputLeftIsTheRoomNotWritten) {
  const auto r = oneshot(ep(), {"", 0, H("41 A4 40"), 6, 0, "", 0});
  EXPECT_EQ(r.out_left, 2u);
}

// A null input is a reset: nothing is converted or written, the result is 0.
TEST_P(OneShotCall, NullInputIsAReset) {
  char out[4] = {};
  // A nonzero count beside the null pointer shows that the pointer alone makes the call a reset.
  size_t in_left = 3;
  size_t out_left = sizeof(out);
  EXPECT_EQ(ep().iconvstr(nullptr, &in_left, out, &out_left, 0), 0u);
  EXPECT_EQ(out_left, sizeof(out));
}

// Each call opens a handle of its own: calls from many threads at once, with
// different flags and inputs, give exactly the results they give alone.
TEST_P(OneShotCall, ConcurrentCallsAreIndependent) {
  const std::vector<oneshot_case> cases = oneshot_cases();
  // The entry points are fetched once, before the threads start, so the workers share the
  // reference and do not call entry themselves.
  const entry_points &eps = ep();
  constexpr int THREADS = 8;
  constexpr int ROUNDS = 300;
  // Each thread appends only to its own inner vector, and the outer one has its full size before
  // the threads start, so no lock is needed.
  std::vector<std::vector<std::string>> faults(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    // t is captured by value because the loop goes on changing it. The other captures are
    // references to locals, which stay valid because the threads are joined before the test
    // returns.
    threads.emplace_back([&, t] {
      for (int i = 0; i < ROUNDS; ++i) {
        // The factor 7 makes threads start at different rows: with 20 rows, threads 0 to 3 start
        // at rows 0, 7, 14 and 1. In 300 rounds each thread goes through the table 15 times.
        const oneshot_case &c = cases[static_cast<size_t>(t * 7 + i) % cases.size()];
        const oneshot_result r = oneshot(eps, c);
        if (r.result != (c.error == 0 ? 0 : FAILED) || r.error != c.error ||
            r.written != c.written || r.in_left != c.in_left)
          faults[static_cast<size_t>(t)].push_back(c.name);
      }
    });
  }
  // The faults may be read only after the joins, when no thread can still be appending.
  for (auto &thread : threads) thread.join();
  // The message is evaluated only when the check fails, so front is not called on an empty vector.
  for (int t = 0; t < THREADS; ++t)
    EXPECT_TRUE(faults[static_cast<size_t>(t)].empty())
        << "thread " << t << " first wrong case: " << faults[static_cast<size_t>(t)].front();
}

INSTANTIATE_TEST_SUITE_P(OneShot, OneShotCall, testing::ValuesIn(both_sides), side_param_name);

}  // namespace
}  // namespace engine_test
