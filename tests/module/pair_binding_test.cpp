// Binding a handle to a pair: a handle built in the caller's storage
// (open_local) converts exactly as a module handle does and allocates
// nothing, and a handle with an inc_to_ucs4_hook is converted by the
// descriptor-driven loop, which honours the hook.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/big5p_to_ucs2be.h"
#include "tests/support/conversion.h"
#include "tests/support/failing_allocator.h"

namespace {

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
