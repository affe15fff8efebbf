// The engine's answers to an encoding operation that fails, through a
// to-encoding that wraps UCS-2BE but cannot represent U+4E00, U+3000, U+2026,
// U+32A3 and U+6B63, whose writer fails for 'Z' without saying why and
// records EILSEQ for 'Q'. The BIG5+ reader never meets such a to-encoding in
// a module, so only the linked engine is driven here.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "tests/engine/engine_support.h"

namespace engine_test {
namespace {

int picky_ucs4_to_inc(uint32_t *incs, const uint32_t *ucs4, uint64_t ucs4_len) {
  for (const uint32_t refused : {0x4E00, 0x3000, 0x2026, 0x32A3, 0x6B63})
    if (*ucs4 == refused) return 0;
  return ucs2be_desc.ucs4_to_inc(incs, ucs4, ucs4_len);
}

int picky_output_char(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                      uint64_t outbytesleft) {
  if (inc == 'Z') return 0;
  if (inc == 'Q') {
    st->_errno = EILSEQ;
    return 0;
  }
  return ucs2be_desc.output_char(st, inc, out, outbytesleft);
}

encoding_desc picky_desc() {
  encoding_desc d = ucs2be_desc;
  d.ucs4_to_inc = picky_ucs4_to_inc;
  d.output_char = picky_output_char;
  return d;
}

const encoding_desc PICKY = picky_desc();

// A handle bound to BIG5+ and the picky to-encoding, as a module's _icv_open
// would bind it.
class PickyHandle {
 public:
  explicit PickyHandle(uint32_t flags)
      : st_(static_cast<generic_iconv_state *>(std::calloc(1, sizeof(generic_iconv_state)))) {
    st_->from_enc = &big5p_desc;
    st_->to_enc = &PICKY;
    EXPECT_EQ(_generic_iconv_open(st_), 1);
    st_->conv_flags = flags;
  }
  ~PickyHandle() {
    _generic_iconv_close(st_);
    std::free(st_);
  }
  PickyHandle(const PickyHandle &) = delete;
  PickyHandle &operator=(const PickyHandle &) = delete;
  void *cd() const { return st_; }

 private:
  generic_iconv_state *st_;
};

struct picky_case {
  const char *name;
  uint32_t flags;
  std::string input;
  size_t room;
  int error;
  std::string written;
  size_t consumed;
  size_t non_identical = 0;  // the result of a successful call
};

void PrintTo(const picky_case &c, std::ostream *os) { *os << c.name; }

class PickyCase : public testing::TestWithParam<picky_case> {};

TEST_P(PickyCase, Converts) {
  const picky_case &c = GetParam();
  PickyHandle h(c.flags);
  const auto r = big5p_test::convert(h.cd(), c.input, c.room);
  EXPECT_EQ(r.result, c.error == 0 ? c.non_identical : FAILED);
  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(big5p_test::to_hex(r.written), big5p_test::to_hex(c.written));
  EXPECT_EQ(r.consumed, c.consumed);
  EXPECT_EQ(r.out_left, c.room - r.written.size());
}

const uint32_t TRANSLIT = NON_ID_TRANSLITERATE;

// A character the to-encoding cannot represent (A4 40 is U+4E00) is
// consumed and counted; the first rule that applies gives its stand-in: a
// built-in substitute (A1 40 is U+3000, a space; A1 4B is U+2026, three full
// stops; A1 C0 is U+32A3, whose substitute U+6B63 the to-encoding refuses
// too), nothing, NI-- and the hexadecimal digits of its bytes, or "?". The
// illegal-input bits do not apply to it. A stand-in that does not fit leaves
// the character unconsumed. A writer that fails without recording an error
// is taken as out of room; a writer error ends the call without consuming
// the character.
const picky_case PICKY_CASES[] = {
    {"ReplacedByDefault", 0, H("41 A4 40 42"), 16, 0, H("00 41 00 3F 00 42"), 4, 1},
    {"EachOneCounted", 0, H("A4 40 41 A4 40"), 16, 0, H("00 3F 00 41 00 3F"), 5, 2},
    {"IllegalPoliciesDoNotApply", ILLEGAL_DISCARD | ILLEGAL_REPLACE_HEX, H("A4 40"), 16, 0,
     H("00 3F"), 2, 1},
    {"Discarded", NON_ID_DISCARD, H("41 A4 40 42"), 16, 0, H("00 41 00 42"), 4, 1},
    {"AsHex", NON_ID_REPLACE_HEX, H("A4 40"), 32, 0, T("NI--A4NI--40"), 2, 1},
    {"DiscardBeforeHex", NON_ID_DISCARD | NON_ID_REPLACE_HEX, H("A4 40"), 32, 0, "", 2, 1},
    {"Substituted", TRANSLIT, H("41 A1 40 42"), 16, 0, T("A B"), 4, 1},
    {"SubstitutedByThree", TRANSLIT, H("A1 4B"), 16, 0, T("..."), 2, 1},
    {"SubstituteBeforeDiscard", TRANSLIT | NON_ID_DISCARD, H("A1 40"), 16, 0, T(" "), 2, 1},
    {"NoSubstituteThenDiscard", TRANSLIT | NON_ID_DISCARD, H("A4 40"), 16, 0, "", 2, 1},
    {"NoSubstituteThenHex", TRANSLIT | NON_ID_REPLACE_HEX, H("A4 40"), 32, 0, T("NI--A4NI--40"), 2,
     1},
    {"RefusedSubstituteIsNotWritten", TRANSLIT, H("A1 C0"), 16, 0, H("00 3F"), 2, 1},
    {"HexDoesNotFit", NON_ID_REPLACE_HEX, H("41 A4 40"), 25, E2BIG, T("A"), 1},
    {"SubstituteDoesNotFit", TRANSLIT, H("A1 4B"), 5, E2BIG, "", 0},
    {"ReplacementDoesNotFit", 0, H("A4 40"), 1, E2BIG, "", 0},
    {"SilentWriterFailureIsNoRoom", 0, "AZB", 16, E2BIG, T("A"), 1},
    {"WriterErrorEndsTheCall", 0, "AQB", 16, EILSEQ, T("A"), 1},
    {"WriterErrorAtTheEnd", 0, "AQ", 16, EILSEQ, T("A"), 1},
};

INSTANTIATE_TEST_SUITE_P(Contract, PickyCase, testing::ValuesIn(PICKY_CASES),
                         [](const testing::TestParamInfo<picky_case> &param_info) {
                           return std::string(param_info.param.name);
                         });

// Held codes meet the same writer: an error while writing them keeps them
// held and ends the call or the reset with that error.
TEST(Contract, WriterErrorOnHeldCodes) {
  PickyHandle h(ILLEGAL_RESTORE_HEX);
  auto *st = static_cast<generic_iconv_state *>(h.cd());
  st->restore_buf[0] = 'I';
  st->restore_buf[1] = 'Q';
  st->restore_buf_len = 2;
  const auto flushed = big5p_test::flush(h.cd(), 16);
  EXPECT_EQ(flushed.result, FAILED);
  EXPECT_EQ(flushed.error, EILSEQ);
  EXPECT_EQ(st->restore_buf_len, 2u);
  const auto converted = big5p_test::convert(h.cd(), "X", 16);
  EXPECT_EQ(converted.result, FAILED);
  EXPECT_EQ(converted.error, EILSEQ);
  EXPECT_EQ(converted.consumed, 0u);
  EXPECT_EQ(st->restore_buf_len, 2u);
}

}  // namespace
}  // namespace engine_test
