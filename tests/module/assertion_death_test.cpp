// Broken preconditions abort through the C library's assertion handler, whose
// message carries the expression text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"

namespace {

// A record bound to the two descriptors, as _icv_open makes it before setup.
generic_iconv_state bound_record() {
  // Value-initialised, so no error is recorded, both udata pointers are null and neither side is
  // wide; the setup cases below each break one rule from that starting point.
  generic_iconv_state st{};
  st.from_enc = &big5p_desc;
  st.to_enc = &ucs2be_desc;
  return st;
}

struct death_case {
  const char *name;
  std::function<void()> call;
  // Searched for in what the dying process writes to stderr, so the brackets, question marks and
  // bars of an expression have to be escaped.
  const char *message;  // an extended regular expression
};

TEST(AssertionDeathTest, BrokenPreconditionsAbortWithTheExpressionText) {
  // This style runs the test binary again for each death check and repeats the test up to that
  // check, so the cases must come in the same order on every run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const death_case cases[] = {
      {"control request without an argument",
       [] {
         void *cd = _icv_open();
         _icv_iconvctl(cd, 1, nullptr);
       },
       "cd != NULL && arg != NULL"},
      {"control request without a handle",
       [] {
         int arg = 0;
         _icv_iconvctl(nullptr, 1, &arg);
       },
       "cd != NULL && arg != NULL"},
      {"reader called with no input",
       [] {
         generic_iconv_state st{};
         const unsigned char byte = 0x41;
         uint32_t inc;
         // Only the zero length breaks the assertion here; the next case passes one byte and
         // breaks it through the recorded error instead.
         big5p_desc.read_char(&st, &byte, 0, &inc);
       },
       "st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0"},
      {"reader called with an error still recorded",
       [] {
         generic_iconv_state st{};
         st._errno = EILSEQ;
         const unsigned char byte = 0x41;
         uint32_t inc;
         big5p_desc.read_char(&st, &byte, 1, &inc);
       },
       "st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0"},
      {"UCS-2 translation of two code points",
       [] {
         const uint32_t text[2] = {0x41, 0x42};
         uint32_t incs[2];
         // The length is in bytes: two code points make 8, where the assertion accepts just one,
         // 4.
         ucs2be_desc.ucs4_to_inc(incs, text, sizeof(text));
       },
       "ucs4_len == sizeof\\(unsigned\\)"},
      {"setup run twice on one record",
       [] {
         generic_iconv_state st = bound_record();
         _generic_iconv_open(&st);
         // The first call is valid and fills in udata, which is what makes the second one abort.
         _generic_iconv_open(&st);
       },
       "st != NULL && st->from_enc_udata == NULL && st->to_enc_udata == NULL"},
      {"setup with both sides wide",
       [] {
         generic_iconv_state st = bound_record();
         // Neither descriptor has the wide function for its side, as the last two cases show, so
         // this message appears only if the check for both sides comes first.
         st.from_wchar = st.to_wchar = 1;
         _generic_iconv_open(&st);
       },
       "!st->from_wchar \\|\\| !st->to_wchar"},
      {"wide input side without a wide reader",
       [] {
         generic_iconv_state st = bound_record();
         st.from_wchar = 1;
         _generic_iconv_open(&st);
       },
       "st->from_wchar\\? \\(NULL != st->from_enc->read_wchar\\): 1"},
      {"wide output side without a wide writer",
       [] {
         generic_iconv_state st = bound_record();
         st.to_wchar = 1;
         _generic_iconv_open(&st);
       },
       "st->to_wchar\\? \\(NULL != st->to_enc->output_wchar\\): 1"},
  };
  for (const death_case &c : cases) {
    SCOPED_TRACE(c.name);
    // The call runs in a child process, so its abort leaves this loop running.
    EXPECT_DEATH(c.call(), c.message);
  }
}

}  // namespace
