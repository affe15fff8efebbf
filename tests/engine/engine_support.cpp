/*
 * Runs a scripted list of calls on one open conversion handle and checks what each call returns,
 * writes and consumes. run_script opens the handle, switches on the kind of each step, makes the
 * call through the given entry points and compares the outcome with the values in the step. The
 * step builders put zero or an empty string in the fields that their kind of call does not use.
 * Steps share the handle, so their order matters: codes held after one step are still there for
 * the next.
 */
#include "tests/engine/engine_support.h"

#include <cerrno>
#include <stdexcept>

#include "generic_iconv/generic_iconv.h"
#include "tests/support/module_loader.h"

namespace engine_test {

const entry_points &entry(side s) {
  return s == side::linked ? big5p_test::linked_entry_points() : big5p_test::loaded_module();
}

std::string side_name(side s) { return s == side::linked ? "linked" : "loaded"; }

std::string side_param_name(const testing::TestParamInfo<side> &info) {
  return side_name(info.param);
}

// A failed open is reported as the pointer value -1. Throwing from the constructor means the
// destructor does not run, so close is not called with that value. The entry points are kept by
// reference and must outlive the handle.
handle::handle(const entry_points &ep, int flags) : ep_(ep), cd_(ep.open_attr(flags, nullptr)) {
  if (cd_ == reinterpret_cast<void *>(-1)) throw std::runtime_error("open failed");
}

handle::~handle() { ep_.close(cd_); }

size_t handle::held() const { return static_cast<generic_iconv_state *>(cd_)->restore_buf_len; }

step convert_step(const std::string &input, size_t room, int error, const std::string &written,
                  size_t consumed, size_t held) {
  return {step::op::convert, input, room, 0, error, written, consumed, held};
}

step flush_step(size_t room, int error, const std::string &written, size_t held) {
  return {step::op::flush, {}, room, 0, error, written, 0, held};
}

step plain_reset_step(size_t held) { return {step::op::plain_reset, {}, 0, 0, 0, {}, 0, held}; }

// The held count of 0 is only a filler, since run_script does not compare it after this kind of
// step.
step set_flags_step(int flags) { return {step::op::set_flags, {}, 0, flags, 0, {}, 0, 0}; }

namespace {

void check_call(const step &st, const big5p_test::call_result &r) {
  using big5p_test::to_hex;
  if (st.error == 0) {
    EXPECT_EQ(r.result, 0u);
  } else {
    EXPECT_EQ(r.result, FAILED);
    // errno is compared only for a failing call; a step that expects success checks the result
    // alone.
    EXPECT_EQ(r.error, st.error) << "errno " << r.error << ", expected " << st.error;
  }
  EXPECT_EQ(to_hex(r.written), to_hex(st.written));
  // The room left must agree with the bytes written: with room 8 and 6 bytes written, 2 must
  // remain.
  EXPECT_EQ(r.out_left, st.room - r.written.size());
}

}  // namespace

void run_script(const entry_points &ep, const script &s) {
  SCOPED_TRACE(s.name);
  handle h(ep, s.flags);
  for (size_t i = 0; i < s.steps.size(); ++i) {
    const step &st = s.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    switch (st.what) {
      case step::op::convert: {
        const auto r = big5p_test::convert(ep, h.cd(), st.input, st.room);
        check_call(st, r);
        EXPECT_EQ(r.consumed, st.consumed);
        EXPECT_EQ(r.in_left, st.input.size() - r.consumed);
        break;
      }
      case step::op::flush:
        check_call(st, big5p_test::flush(ep, h.cd(), st.room));
        break;
      case step::op::plain_reset: {
        // errno is preset to a value the call has no reason to set, so that a change, even to 0,
        // shows up.
        errno = EDOM;
        EXPECT_EQ(ep.iconv(h.cd(), nullptr, nullptr, nullptr, nullptr), 0u);
        EXPECT_EQ(errno, EDOM) << "a plain reset changed errno";
        break;
      }
      case step::op::set_flags: {
        int flags = st.flags;
        // A failed assertion returns from run_script, because later steps would run under the
        // wrong flags. The handle is still closed by its destructor.
        ASSERT_EQ(ep.iconvctl(h.cd(), CTL_SET_FLAGS, &flags), 0);
        break;
      }
    }
    if (st.what != step::op::set_flags) {
      EXPECT_EQ(h.held(), st.held) << "codes held";
    }
  }
}

}  // namespace engine_test
