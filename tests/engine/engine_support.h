// Shared pieces of the engine's behaviour tests: which entry points a case
// runs against (the code linked into the test, or the built module loaded
// with the dynamic loader), a handle that closes itself, and scripts of
// calls on one handle with the expected outcome of each.
#ifndef TESTS_ENGINE_ENGINE_SUPPORT_H
#define TESTS_ENGINE_ENGINE_SUPPORT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/conversion.h"
#include "tests/support/entry_points.h"

namespace engine_test {

using big5p_test::entry_points;

enum class side { linked, loaded };
inline constexpr side both_sides[] = {side::linked, side::loaded};

const entry_points &entry(side s);
std::string side_name(side s);
// Shows the side in test names and messages.
inline void PrintTo(side s, std::ostream *os) { *os << side_name(s); }
// Names the instances of a test parameterised over the side alone.
std::string side_param_name(const testing::TestParamInfo<side> &info);

// Bytes from hex ("41 A4 40") and UCS-2BE of ASCII text ("IL-").
inline std::string H(const std::string &hex) { return big5p_test::from_hex(hex); }
inline std::string T(const std::string &ascii) { return big5p_test::ucs2be(ascii); }

inline constexpr size_t FAILED = static_cast<size_t>(-1);

// An open handle, closed when it goes out of scope.
class handle {
 public:
  handle(const entry_points &ep, int flags);
  ~handle();
  handle(const handle &) = delete;
  handle &operator=(const handle &) = delete;
  void *cd() const { return cd_; }
  // Codes held by hexadecimal-string restoration (the record is the same in
  // the linked code and in the loaded module).
  size_t held() const;

 private:
  const entry_points &ep_;
  void *cd_;
};

// One call on a handle and what it must do.
struct step {
  enum class op { convert, flush, plain_reset, set_flags } what;
  std::string input;    // convert: the bytes offered
  size_t room = 0;      // convert, flush: output room
  int flags = 0;        // set_flags: the new conv_flags word
  int error = 0;        // expected errno of a failing call; 0: result 0
  std::string written;  // expected output bytes
  size_t consumed = 0;  // expected input bytes consumed
  size_t held = 0;      // expected restore_buf_len after the step
};

step convert_step(const std::string &input, size_t room, int error, const std::string &written,
                  size_t consumed, size_t held = 0);
step flush_step(size_t room, int error, const std::string &written, size_t held = 0);
step plain_reset_step(size_t held);
step set_flags_step(int flags);

// A named sequence of calls on one handle opened with flags.
struct script {
  std::string name;
  int flags;
  std::vector<step> steps;
};

// Runs the script against ep, with a failure message for every step that
// does not do what it should.
void run_script(const entry_points &ep, const script &s);

// Gives parameterised tests over (side, case) readable names.
template <typename Case>
std::string case_name(const testing::TestParamInfo<std::tuple<side, Case>> &info) {
  return side_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

}  // namespace engine_test

#endif
