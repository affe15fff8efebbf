// The handle's life cycle through the entry points: what a new handle holds,
// flags given whole at open, and the null-handle errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "tests/support/conversion.h"

namespace {

using big5p_test::convert;
using big5p_test::from_hex;
using big5p_test::to_hex;

// The failure value is the all-ones handle, not null, so both are checked. The caller owns the
// result and must pass it to _icv_close.
generic_iconv_state *open_attr(int flags, void *reserved) {
  void *cd = _icv_open_attr(flags, reserved);
  EXPECT_NE(cd, nullptr);
  EXPECT_NE(cd, generic_iconv_failed_handle());
  return static_cast<generic_iconv_state *>(cd);
}

// Every field but conv_flags and the two setup results (the byte-order
// record and the transliteration module) as a new handle has them.
void expect_fresh(const generic_iconv_state &st) {
  EXPECT_EQ(st._errno, 0);
  EXPECT_EQ(st.num_non_identical, 0u);
  EXPECT_EQ(st.from_wchar, 0);
  EXPECT_EQ(st.to_wchar, 0);
  EXPECT_EQ(st.ctl_reserved, 0);
  EXPECT_EQ(st.from_enc, &big5p_desc);
  EXPECT_EQ(st.to_enc, &ucs2be_desc);
  EXPECT_EQ(st.hex_restored, 0);
  // A handle with a hook is converted through the descriptors instead of the bound loop, so a new
  // handle must have none.
  EXPECT_EQ(st.inc_to_ucs4_hook, nullptr);
  EXPECT_NE(st.bound_convert, nullptr);
  EXPECT_EQ(st.from_enc_udata, nullptr);
  // This ASSERT leaves just this function, which is why it returns void. The caller carries on
  // with its own checks.
  ASSERT_NE(st.to_enc_udata, nullptr);
  const auto &rec = *static_cast<const unicode_udata *>(st.to_enc_udata);
  EXPECT_EQ(rec.endianness_assigned, 0u);
  EXPECT_EQ(rec.little_endian, 0u);
  EXPECT_EQ(rec.bom_written, 0u);
  // Whether a transliteration module is found depends on the machine, so the check is that
  // function and handle are both set or both null.
  EXPECT_EQ(st.translit_func == nullptr, st.translit_handle == nullptr);
  EXPECT_EQ(st.via_iconvstr, 0);
  EXPECT_EQ(st.compose_mode, 0);
  EXPECT_EQ(st.compose_items, nullptr);
  EXPECT_EQ(st.num_compose_items, 0u);
  EXPECT_EQ(st.compose_buf_len, 0u);
  EXPECT_EQ(st.restore_buf_len, 0u);
  EXPECT_EQ(st.saved_bytes_len, 0u);
}

TEST(HandleOpen, NewHandleIsReadyAndWritesBigEndianWithoutAMark) {
  auto *st = static_cast<generic_iconv_state *>(_icv_open());
  ASSERT_NE(st, generic_iconv_failed_handle());
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->conv_flags, 0u);
  expect_fresh(*st);
  // Three input bytes give two code units, four bytes, so room 6 leaves 2. A byte-order mark would
  // have used up those two.
  const auto r = convert(st, from_hex("41 A4 40"), 6);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(to_hex(r.written), "00 41 4E 00");
  EXPECT_EQ(r.out_left, 2u);
  _icv_close(st);
}

TEST(HandleOpen, FlagsAreKeptWholeAndReservedIsNeverRead) {
  int ignored = 0;
  // The values include undefined combinations and the sign bit: -1 must come back as 0xFFFFFFFF,
  // with no bit masked off.
  const int flags[] = {0, 0x4100, 0x10, 0x7FFFFFFF, -1, INT_MIN};
  for (int f : flags) {
    SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << f);
    generic_iconv_state *with_null = open_attr(f, nullptr);
    generic_iconv_state *with_pointer = open_attr(f, &ignored);
    EXPECT_EQ(with_null->conv_flags, static_cast<uint32_t>(f));
    expect_fresh(*with_null);
    expect_fresh(*with_pointer);

    // The same contents either way, apart from the addresses of the two
    // byte-order records (whose fields expect_fresh compares).
    generic_iconv_state a, b;
    // The comparison is over raw bytes, so it also covers padding and buffers whose length is 0.
    // Open therefore has to leave the whole structure in a defined state, not just the fields that
    // expect_fresh names.
    std::memcpy(&a, with_null, sizeof(a));
    std::memcpy(&b, with_pointer, sizeof(b));
    // The pointers are cleared in the copies alone. The handles keep theirs, which _icv_close
    // needs to release the records.
    a.to_enc_udata = b.to_enc_udata = nullptr;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
    _icv_close(with_null);
    _icv_close(with_pointer);
  }
}

TEST(HandleNull, CloseAndConvertReportEbadf) {
  // errno is cleared before each call so that EBADF can come from that call alone.
  errno = 0;
  _icv_close(nullptr);
  EXPECT_EQ(errno, EBADF);

  char bytes[] = "A";
  char out[4];
  char *in = bytes;
  char *out_ptr = out;
  size_t in_left = 1, out_left = sizeof(out);
  errno = 0;
  EXPECT_EQ(_icv_iconv(nullptr, &in, &in_left, &out_ptr, &out_left), static_cast<size_t>(-1));
  EXPECT_EQ(errno, EBADF);
  // A refused call must leave both cursors and both counts as they were, so the caller can see
  // that nothing was consumed or written.
  EXPECT_EQ(in, bytes);
  EXPECT_EQ(in_left, 1u);
  EXPECT_EQ(out_ptr, out);
  EXPECT_EQ(out_left, sizeof(out));

  // The reset form as well.
  errno = 0;
  EXPECT_EQ(_icv_iconv(nullptr, nullptr, nullptr, &out_ptr, &out_left), static_cast<size_t>(-1));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
