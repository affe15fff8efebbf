// Shared pieces of the tests that hold every pair's run kernels, at every CPU
// level, to the plain loop at the edges the random tests seldom build: odd
// lead bytes and units at every place of a block, every share of single- and
// double-byte characters in a block, and input and output that end right
// before an unreadable page.
//
// Every call gets a fresh handle of each loop. Its input always ends right
// before an unreadable page (tests/support/page_end.h); its output room ends
// either before 64 patterned bytes (that nothing may change, but for the
// bytes of a character rolled back with E2BIG, which must then equal the
// plain loop's) or right before an unreadable page. Both loops must give the
// same return value, errno, cursors and bytes, those past the output cursor
// included.
#ifndef TESTS_RELIABILITY_KERNEL_EDGES_H
#define TESTS_RELIABILITY_KERNEL_EDGES_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "tests/support/level_loops.h"
#include "tests/support/page_end.h"

namespace kernel_edges {

// A pair of the build (its place in level_loops::every_pair()) and a CPU
// level (a module_cpu::cpu_level as int).
struct pair_level {
  size_t pair;
  int level;
};

// How a test's name shows its parameter in messages.
void PrintTo(const pair_level &p, std::ostream *os);

enum class room_end {
  pattern,  // 64 patterned bytes follow the room
  guard,    // an unreadable page follows the room
};

// The pair's input encoding, as far as the tests build text in it: its
// characters are made by converting BIG5+ text with the plain loop of the
// pair from BIG5+ (or taken as they are for BIG5+ itself).
struct input_form {
  std::string name;
  size_t unit = 1;          // bytes of a code unit: 1, 2 or 4
  bool big_endian = true;   // order of a unit's bytes
  size_t single_bytes = 1;  // bytes of an ASCII character
  size_t wide_bytes = 2;    // bytes of a character BIG5+ writes as two bytes

  // The k-th of a few ASCII characters (never NUL), and of a few characters
  // BIG5+ writes as two bytes (from the basic plane: three bytes of UTF-8).
  std::string single(size_t k) const;
  std::string wide(size_t k) const;
  // A code unit in the form's byte order.
  std::string unit_bytes(uint32_t value) const;
  // BIG5+ text in this form (all of it must convert).
  std::string from_big5p(const std::string &big5p) const;

  const level_loops::pair_loops *from_big5p_pair = nullptr;  // null for BIG5+
};

class PairLevelTest : public testing::TestWithParam<pair_level> {
 protected:
  void SetUp() override;

  const level_loops::pair_loops &pair() const;
  const input_form &form() const { return form_; }

  // One call on a fresh handle of the kernel's loop and of the plain loop;
  // adds a test failure (for the first ten that differ) when they do.
  // Returns the plain loop's bytes written.
  size_t expect_same(const std::string &input, size_t room, room_end end, uint32_t flags = 0,
                     bool one_shot = false);
  // Output room that suffices for the tests' input of that many bytes: four
  // bytes a byte (ASCII in UTF-32) and the escapes of a few illegal bytes.
  static size_t ample(size_t input) { return input * 4 + 256; }
  // What the plain loop writes for the input with ample room.
  std::string plain_output(const std::string &input, uint32_t flags = 0);

 private:
  input_form form_;
  page_end::buffer in_{1 << 16};
  page_end::buffer out_{1 << 16};
  int failures_ = 0;
};

// Every pair of the build with a run kernel at every CPU level (on x86-64;
// elsewhere the portable level only); a level the machine lacks is reported
// as skipped.
testing::internal::ParamGenerator<pair_level> every_pair_level();
// "<from>_<to>_<level>", with what a test name cannot hold made '_'.
std::string pair_level_name(const testing::TestParamInfo<pair_level> &info);

}  // namespace kernel_edges

#endif
