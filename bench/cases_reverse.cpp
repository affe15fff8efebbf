// The other direction, UCS-2BE to BIG5+ (ours) and to BIG5 and CP950 (the
// system iconv) or an ICU converter (ucnv_fromUChars from native UTF-16).
// Outputs are compared byte for byte, one byte per unit.
#include <iconv.h>
#include <unicode/ucnv.h>

#include <memory>

#include "bench/cases.h"
#include "bench/output_buffer.h"

namespace bench {
namespace {

// The value iconv_open returns on failure. The cast from an integer to a pointer type is not a
// constant expression, so this cannot be constexpr.
const iconv_t NO_CD = reinterpret_cast<iconv_t>(-1);
const size_t FAILED = static_cast<size_t>(-1);

// Room for the BIG5 of any UCS-2BE input: at most two bytes per unit, and
// a replacement text for a character without a code.
size_t reverse_room(size_t input_len) { return input_len * 6 + 64; }

// Widens bytes to units so that byte output fits the u16string that last_output returns. Without
// the cast to unsigned char, a byte such as 0xA4 would be sign-extended to 0xFFA4 where char is
// signed.
std::u16string units_from_bytes(const char *bytes, size_t len) {
  std::u16string units(len, u'\0');
  for (size_t i = 0; i < len; ++i) units[i] = static_cast<unsigned char>(bytes[i]);
  return units;
}

// Serves all three kinds of case. Each of them opens one of the three handles and leaves the other
// two at their empty values, which the destructor passes over.
struct reverse_state {
  module_api api;
  void *cd = nullptr;
  iconv_t system_cd = NO_CD;
  UConverter *cnv = nullptr;
  // The ICU case's input as native UTF-16; the other two cases leave it empty.
  std::u16string uchars;
  size_t room = 0;  // of the shared output buffer
  char *output() const { return shared_output().data(); }
  size_t written = 0;
  ~reverse_state() {
    if (cd != nullptr && cd != failed_handle()) api.close(cd);
    if (system_cd != NO_CD) iconv_close(system_cd);
    if (cnv != nullptr) ucnv_close(cnv);
  }
};

std::function<std::u16string()> output_of(const std::shared_ptr<reverse_state> &s) {
  return [s] { return units_from_bytes(s->output(), s->written); };
}

}  // namespace

// The result counts bytes of BIG5+, unlike the forward cases, which count units.
timed_case ours_reverse_buffer(const module_api &api, std::string label, const std::string &input) {
  auto s = std::make_shared<reverse_state>();
  s->api = api;
  s->cd = api.open();
  s->room = take_room(reverse_room(input.size()));
  timed_case c = make_case(std::move(label), "ours", static_cast<double>(input.size()));
  if (s->cd == failed_handle()) {
    c.failed = true;
    c.failure = "_icv_open failed";
    return c;
  }
  c.run = [s, &input]() -> long {
    // Clears any state left by a run that failed partway, before the pointers are set up for a new
    // pass.
    s->api.iconv(s->cd, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(input.data());
    size_t in_left = input.size();
    char *out = s->output();
    size_t out_left = s->room;
    // There is no skipping in this direction: a character reported as an error fails the whole
    // run.
    if (s->api.iconv(s->cd, &in, &in_left, &out, &out_left) == FAILED) return -1;
    s->written = s->room - out_left;
    return static_cast<long>(s->written);
  };
  c.last_output = output_of(s);
  return c;
}

timed_case system_reverse_buffer(const char *to_code, std::string label, const std::string &input) {
  auto s = std::make_shared<reverse_state>();
  s->system_cd = iconv_open(to_code, "UCS-2BE");
  s->room = take_room(reverse_room(input.size()));
  timed_case c = make_case(std::move(label), "glibc", static_cast<double>(input.size()));
  if (s->system_cd == NO_CD) {
    c.failed = true;
    c.failure = std::string("iconv_open(") + to_code + ", UCS-2BE) failed";
    return c;
  }
  c.run = [s, &input]() -> long {
    char *in = const_cast<char *>(input.data());
    size_t in_left = input.size();
    char *out = s->output();
    size_t out_left = s->room;
    // iconv returns the number of inexact conversions on success, so success is tested against
    // FAILED and not against zero. The check of in_left also demands that the whole input was
    // used.
    if (iconv(s->system_cd, &in, &in_left, &out, &out_left) == FAILED || in_left != 0) return -1;
    // Writes any output the converter has held back and returns it to its initial state, so this
    // has to happen before written is worked out.
    if (iconv(s->system_cd, nullptr, nullptr, &out, &out_left) == FAILED) return -1;
    s->written = s->room - out_left;
    return static_cast<long>(s->written);
  };
  c.last_output = output_of(s);
  return c;
}

// input is read only while the case is built. The closure works on the copy in uchars, so input
// need not outlive it.
timed_case icu_from_uchars_buffer(const char *converter, std::string label,
                                  const std::string &input) {
  auto s = std::make_shared<reverse_state>();
  UErrorCode err = U_ZERO_ERROR;
  s->cnv = ucnv_open(converter, &err);
  s->room = take_room(reverse_room(input.size()));
  // Two bytes make a unit, and an odd last byte would be dropped.
  s->uchars.resize(input.size() / 2);
  // Puts the high byte first whatever the machine's byte order: bytes 0x4E 0x00 become the unit
  // 0x4E00. Doing this before timing keeps the byte swap out of ICU's figures.
  for (size_t i = 0; i < s->uchars.size(); ++i)
    s->uchars[i] = static_cast<char16_t>(static_cast<unsigned char>(input[2 * i]) << 8 |
                                         static_cast<unsigned char>(input[2 * i + 1]));
  // The work is given as bytes of the UCS-2BE input, although ICU reads units, so the speeds of
  // the three reverse cases are on the same scale.
  timed_case c = make_case(std::move(label), "icu", static_cast<double>(input.size()));
  if (U_FAILURE(err)) {
    c.failed = true;
    c.failure = std::string("ucnv_open(") + converter + ") failed: " + u_errorName(err);
    return c;
  }
  c.run = [s]() -> long {
    UErrorCode error = U_ZERO_ERROR;
    // ucnv_fromUChars resets the converter first, so runs need no reset of their own. Its result
    // counts bytes.
    const int32_t n = ucnv_fromUChars(s->cnv, s->output(), static_cast<int32_t>(s->room),
                                      reinterpret_cast<const UChar *>(s->uchars.data()),
                                      static_cast<int32_t>(s->uchars.size()), &error);
    if (U_FAILURE(error)) return -1;
    s->written = static_cast<size_t>(n);
    return n;
  };
  c.last_output = output_of(s);
  return c;
}

}  // namespace bench
