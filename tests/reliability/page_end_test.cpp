// Input that ends right before an unreadable page, as a caller's mapped file
// that ends at a page boundary does, at every length up to four blocks (inside
// characters too), and output room of every size up to what three blocks
// need ending right before one: no kernel may read or write a byte past
// either, and each gives what the plain loop gives. Texts of one kind of
// character only and of both, for every pair at every CPU level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reliability/kernel_edges.h"

namespace {

using kernel_edges::input_form;
using kernel_edges::PairLevelTest;
using kernel_edges::room_end;

using PageEnd = PairLevelTest;

constexpr size_t BLOCK = 64;

std::vector<std::string> texts(const input_form &f) {
  std::vector<std::string> all(4);
  for (size_t i = 0; all[0].size() < 5 * BLOCK; ++i) all[0] += f.single(i);
  for (size_t i = 0; all[1].size() < 5 * BLOCK; ++i) all[1] += f.wide(i);
  for (size_t i = 0; all[2].size() < 5 * BLOCK; ++i) all[2] += i % 5 < 3 ? f.single(i) : f.wide(i);
  for (size_t i = 0; all[3].size() < 5 * BLOCK; ++i) all[3] += i % 2 == 0 ? f.wide(i) : f.single(i);
  return all;
}

TEST_P(PageEnd, InputOfEveryLengthEndsBeforeAnUnreadablePage) {
  for (const std::string &text : texts(form())) {
    for (size_t length = 0; length <= 4 * BLOCK; ++length) {
      const std::string input = text.substr(0, length);
      expect_same(input, ample(length), room_end::guard);
      expect_same(input, ample(length), room_end::pattern, 0, true);
    }
  }
}

TEST_P(PageEnd, OutputRoomOfEverySizeEndsBeforeAnUnreadablePage) {
  for (const std::string &text : texts(form())) {
    const std::string input = text.substr(0, 3 * BLOCK);
    const size_t needed = plain_output(input).size();
    for (size_t room = 0; room <= needed + 1; ++room) expect_same(input, room, room_end::guard);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, PageEnd, kernel_edges::every_pair_level(),
                         kernel_edges::pair_level_name);

}  // namespace
