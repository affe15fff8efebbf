// An ICU converter (its own "windows-950-2000", or our "big5plus" loaded from
// ICU_DATA): ucnv_convert to UTF-16BE (which opens both converters inside
// every call) and ucnv_toUChars on a converter kept open (native UTF-16).
#include <unicode/ucnv.h>

#include <memory>

#include "bench/cases.h"
#include "bench/output_buffer.h"
#include "bench/units.h"

namespace bench {
namespace {

struct icu_state {
  const char *converter = nullptr;
  // Used by to_uchars. convert passes the converter's name instead and leaves this one idle.
  UConverter *cnv = nullptr;
  size_t room = 0;  // bytes of the shared output buffer, for either call's output
  char *bytes() const { return shared_output().data(); }  // ucnv_convert's
  UChar *uchars() const { return reinterpret_cast<UChar *>(shared_output().data()); }
  size_t written = 0;
  ~icu_state() {
    if (cnv != nullptr) ucnv_close(cnv);
  }
};

// Works from the converter's name, so opening and closing both converters is part of what is
// timed. Returns UTF-16 units, or -1.
long convert(icu_state &s, const std::string &input) {
  UErrorCode err = U_ZERO_ERROR;
  // On overflow ICU returns the length it would have needed together with an error code, so n
  // means bytes written only after the check below. An output that fills the buffer exactly just
  // raises a warning, which U_FAILURE lets pass.
  const int32_t n = ucnv_convert("UTF-16BE", s.converter, s.bytes(), static_cast<int32_t>(s.room),
                                 input.data(), static_cast<int32_t>(input.size()), &err);
  if (U_FAILURE(err)) return -1;
  s.written = static_cast<size_t>(n);
  return n / 2;
}

// ucnv_toUChars resets the converter before it starts, so strings converted one after another on
// the same converter stay independent.
long to_uchars(icu_state &s, const std::string &input) {
  UErrorCode err = U_ZERO_ERROR;
  // The capacity and the result count UChars, not bytes, so room is halved here and n is returned
  // as it is, while convert halves its result.
  const int32_t n = ucnv_toUChars(s.cnv, s.uchars(), static_cast<int32_t>(s.room / 2), input.data(),
                                  static_cast<int32_t>(input.size()), &err);
  if (U_FAILURE(err)) return -1;
  s.written = static_cast<size_t>(n);
  return n;
}

// Opens the converter and reserves the output room for one case. A failed open is noted in *c, but
// a state is still returned with cnv null and the caller goes on to set run, so c.failed has to be
// read before the case is run.
std::shared_ptr<icu_state> open_state(const char *converter, size_t room, timed_case *c) {
  auto s = std::make_shared<icu_state>();
  s->converter = converter;
  UErrorCode err = U_ZERO_ERROR;
  // Also opened for the cases that use convert, where it shows before any timing whether ICU knows
  // the name.
  s->cnv = ucnv_open(converter, &err);
  if (U_FAILURE(err)) {
    c->failed = true;
    c->failure = std::string("ucnv_open(") + converter + ") failed: " + u_errorName(err);
  }
  s->room = take_room(room);
  return s;
}

}  // namespace

// converter is kept as a pointer and input as a reference, so both must outlive the case.
timed_case icu_convert_buffer(const char *converter, std::string label, const std::string &input) {
  timed_case c = make_case(std::move(label), "icu", static_cast<double>(input.size()));
  auto s = open_state(converter, output_room(input.size()), &c);
  c.run = [s, &input]() -> long { return convert(*s, input); };
  c.last_output = [s] { return units_from_big_endian(s->bytes(), s->written); };
  return c;
}

timed_case icu_to_uchars_buffer(const char *converter, std::string label,
                                const std::string &input) {
  timed_case c = make_case(std::move(label), "icu", static_cast<double>(input.size()));
  auto s = open_state(converter, output_room(input.size()), &c);
  c.run = [s, &input]() -> long { return to_uchars(*s, input); };
  c.last_output = [s] {
    // The output is already in native byte order, so the units are copied without the swap that
    // the UTF-16BE case needs.
    return std::u16string(reinterpret_cast<const char16_t *>(s->uchars()), s->written);
  };
  return c;
}

timed_case icu_convert_strings(const char *converter, std::string label,
                               const std::vector<std::string> &strings) {
  timed_case c = make_case(std::move(label), "icu", static_cast<double>(strings.size()));
  // The buffer is sized once for the largest string, as the strings are converted one at a time
  // into the same place.
  auto s = open_state(converter, largest_output(strings), &c);
  c.run = [s, &strings]() -> long {
    long units = 0;
    for (const auto &str : strings) {
      const long r = convert(*s, str);
      // One string that fails ends the run with -1, so a total never covers just part of the
      // strings.
      if (r < 0) return -1;
      units += r;
    }
    return units;
  };
  return c;
}

timed_case icu_to_uchars_strings(const char *converter, std::string label,
                                 const std::vector<std::string> &strings) {
  timed_case c = make_case(std::move(label), "icu", static_cast<double>(strings.size()));
  auto s = open_state(converter, largest_output(strings), &c);
  // The converter was opened outside this closure, so what is timed is conversion alone.
  // icu_convert_strings pays for two opens per string on the same data.
  c.run = [s, &strings]() -> long {
    long units = 0;
    for (const auto &str : strings) {
      const long r = to_uchars(*s, str);
      if (r < 0) return -1;
      units += r;
    }
    return units;
  };
  return c;
}

timed_case icu_open_close(const char *converter, std::string label) {
  timed_case c = make_case(std::move(label), "icu", 1);
  c.run = [converter]() -> long {
    UErrorCode err = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(converter, &err);
    // A failed ucnv_open returns null, so there is nothing to close on this path.
    if (U_FAILURE(err)) return -1;
    ucnv_close(cnv);
    return 1;
  };
  return c;
}

}  // namespace bench
