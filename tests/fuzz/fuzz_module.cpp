// Fuzz target: drives a conversion module through its entry points the way
// a host does and checks the iconv contract after every call. It is built
// once for each pair of the build's list, linked with that pair's module;
// BIG5P_FUZZ_PAIR names the pair's type in the list (big5p_pairs.h), whose
// input encoding the checks below read as its kind of text (a new input
// encoding fails to compile until they know it) and whose bound on the
// output gives the room that always suffices.
//
// The input (see fuzz_input.h) chooses the flag word, a script of calls
// (conversion calls over pieces of the text with chosen output room, plain
// and flushing resets, control requests, one-shot conversions, reopening)
// and the text. Every buffer handed to the module is a heap block of exactly
// the size the call is told, so a read or write past it is caught by the
// address sanitizer; output buffers are filled with a pattern, and a call
// must leave it as it was past the output cursor. After the script the text is converted again in
// pieces, the way a POSIX caller does, and must give the same bytes and final error as one call
// with ample room, each followed by a flushing reset.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <string_view>

#include "big5p_pairs.h"
#include "generic_iconv/iconv_common_impl.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using big5p_fuzz::byte_reader;

constexpr size_t FAILED = static_cast<size_t>(-1);
constexpr uint32_t SKIP_NUL_BIT = 0x0001;
constexpr uint32_t REPLACE_CHARS_BIT = 0x0002;
constexpr uint32_t DISCARD_PAIR = 0x0900;
constexpr uint32_t TRANSLITERATE_BIT = 0x4000;
constexpr uint32_t RESTORE_BITS = 0x0400 | 0x2000;
constexpr int ERRNO_SENTINEL = 12345;
// Longest text a run converts; longer inputs are cut, which keeps runs fast.
constexpr size_t MAX_TEXT = 8192;

[[noreturn]] void check_failed(const char *expression, int line) {
  std::fprintf(stderr, "fuzz_module.cpp:%d: check failed: %s\n", line, expression);
  std::abort();
}
#define CHECK(cond) ((cond) ? (void)0 : check_failed(#cond, __LINE__))

void *failed_handle() { return reinterpret_cast<void *>(static_cast<intptr_t>(-1)); }

// A heap block of exactly n bytes (never a null pointer, even for 0).
struct exact_buffer {
  explicit exact_buffer(size_t n) : size(n), bytes(new char[n]) {}
  explicit exact_buffer(const std::string &content) : exact_buffer(content.size()) {
    if (size != 0) std::memcpy(bytes.get(), content.data(), size);
  }
  char *data() { return bytes.get(); }
  size_t size;
  std::unique_ptr<char[]> bytes;
};

// The byte an output buffer holds at place i before a call: it differs from
// place to place, so that a store past the output cursor shows even when it
// writes the bytes of a character.
char pattern_byte(size_t i) { return static_cast<char>(0xA5 ^ ((i * 0x3B) & 0xFF)); }

// An output buffer of exactly room bytes, filled with the pattern.
exact_buffer output_buffer(size_t room) {
  exact_buffer out(room);
  for (size_t i = 0; i < room; ++i) out.data()[i] = pattern_byte(i);
  return out;
}

// Whether nothing past the first written bytes of out changed. A call that
// ends with E2BIG rolls back the character that did not fit by moving the
// cursor back, and the bytes it wrote may stay; every other call leaves the
// output past its cursor as it was.
bool untouched_past(exact_buffer &out, size_t written, int error) {
  if (error == E2BIG) return true;
  for (size_t i = written; i < out.size; ++i)
    if (out.data()[i] != pattern_byte(i)) return false;
  return true;
}

using fuzzed_pair = BIG5P_FUZZ_PAIR;

// The kinds of input text, as the checks below read them.
enum class text_kind { big5p, utf8, ucs2, utf16, utf32 };

struct input_form {
  text_kind kind;
  size_t unit;      // bytes of a code unit
  bool big_endian;  // the byte order of a unit (without a byte-order mark)
  bool marked;      // a byte-order mark may choose the other order
};

constexpr input_form form_of(std::string_view name) {
  if (name == "BIG5+") return {text_kind::big5p, 1, true, false};
  if (name == "UTF-8") return {text_kind::utf8, 1, true, false};
  if (name == "UCS-2BE") return {text_kind::ucs2, 2, true, false};
  if (name == "UCS-2LE") return {text_kind::ucs2, 2, false, false};
  if (name == "UTF-16") return {text_kind::utf16, 2, true, true};
  if (name == "UTF-16BE") return {text_kind::utf16, 2, true, false};
  if (name == "UTF-16LE") return {text_kind::utf16, 2, false, false};
  if (name == "UTF-32") return {text_kind::utf32, 4, true, true};
  if (name == "UTF-32BE") return {text_kind::utf32, 4, true, false};
  if (name == "UTF-32LE") return {text_kind::utf32, 4, false, false};
  return {text_kind::big5p, 0, true, false};  // unknown: refused below
}

constexpr input_form FORM = form_of(fuzzed_pair::from_name);
static_assert(FORM.unit != 0, "fuzz_module.cpp does not know the pair's input encoding");
constexpr text_kind KIND = FORM.kind;

// The unit at byte i of rest (which holds it) in one byte order.
uint32_t unit_at(const std::string &rest, size_t i, bool big_endian) {
  uint32_t u = 0;
  for (size_t k = 0; k < FORM.unit; ++k) {
    const auto b = static_cast<uint8_t>(rest[i + (big_endian ? k : FORM.unit - 1 - k)]);
    u = u << 8 | b;
  }
  return u;
}

// The byte orders a handle may read in: its form's, and with a mark either.
template <typename F>
bool in_some_order(F f) {
  return f(FORM.big_endian) || (FORM.marked && f(!FORM.big_endian));
}

bool is_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }
bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool is_lead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool is_trail(uint8_t b) { return b >= 0x40 && b <= 0xFE; }

// How far rest begins a well-formed UTF-8 sequence (the Unicode Standard's
// Table 3-7): its bytes that fit one (matched) and the length of the
// sequence (needed; 0 when the first byte begins none).
void utf8_start(const std::string &rest, size_t *matched, size_t *needed) {
  const auto b0 = static_cast<uint8_t>(rest[0]);
  *matched = 1;
  *needed = b0 < 0x80 ? 1 : b0 < 0xC2 ? 0 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : b0 < 0xF5 ? 4 : 0;
  if (*needed == 0) {
    *matched = 0;
    return;
  }
  const uint8_t low = b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80;
  const uint8_t high = b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF;
  while (*matched < *needed && *matched < rest.size()) {
    const auto b = static_cast<uint8_t>(rest[*matched]);
    if (*matched == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return;
    ++*matched;
  }
}

// Whether the bytes at the start of rest are an illegal sequence: by the
// BIG5+ byte classes 80 or FF, or a lead byte and a byte that is no trail;
// in UCS-2 a surrogate code unit, FFFE or FFFF; in UTF-16 a low surrogate,
// or a high one before a unit that is no low one (or FFFE or FFFF); in
// UTF-32 a unit above 10FFFF, a surrogate (or FFFE or FFFF); in UTF-8 bytes
// that begin no well-formed sequence before the end of rest. A form with a
// byte-order mark may read in either order.
bool starts_illegal(const std::string &rest) {
  if (rest.empty()) return false;
  const auto b0 = static_cast<uint8_t>(rest[0]);
  if (KIND == text_kind::ucs2 || KIND == text_kind::utf16 || KIND == text_kind::utf32) {
    if (rest.size() < FORM.unit) return false;
    return in_some_order([&](bool big_endian) {
      const uint32_t u = unit_at(rest, 0, big_endian);
      if (u == 0xFFFE || u == 0xFFFF) return true;
      if (KIND == text_kind::ucs2) return is_surrogate(u);
      if (KIND == text_kind::utf32) return u > 0x10FFFF || is_surrogate(u);
      if (is_low_surrogate(u)) return true;
      return is_high_surrogate(u) && rest.size() >= 4 &&
             !is_low_surrogate(unit_at(rest, 2, big_endian));
    });
  }
  if (KIND == text_kind::utf8) {
    size_t matched = 0, needed = 0;
    utf8_start(rest, &matched, &needed);
    return needed == 0 || (matched < needed && matched < rest.size());
  }
  if (b0 == 0x80 || b0 == 0xFF) return true;
  return rest.size() >= 2 && is_lead(b0) && !is_trail(static_cast<uint8_t>(rest[1]));
}

// Whether rest is an incomplete character and nothing else: one lead byte,
// part of a code unit, a high surrogate with at most part of the unit after
// it, or a proper prefix of a well-formed UTF-8 sequence.
bool is_incomplete(const std::string &rest) {
  if (rest.empty()) return false;
  switch (KIND) {
    case text_kind::utf8: {
      size_t matched = 0, needed = 0;
      utf8_start(rest, &matched, &needed);
      return matched == rest.size() && matched < needed;
    }
    case text_kind::big5p:
      return rest.size() == 1 && is_lead(static_cast<uint8_t>(rest[0]));
    case text_kind::utf16:
      if (rest.size() >= 2 && rest.size() < 4)
        return in_some_order(
            [&](bool big_endian) { return is_high_surrogate(unit_at(rest, 0, big_endian)); });
      return rest.size() < 2;
    default:
      return rest.size() < FORM.unit;
  }
}

// A successful call returns its count of characters the to-encoding could not
// write: never more than one per character of the input (a UTF-8 character
// BIG5+ cannot write has two bytes or more).
bool valid_count(size_t result, size_t consumed) {
  return KIND != text_kind::big5p ? result <= consumed / 2 : result == 0;
}

// Whether the unit at byte i of text is NUL (every byte of it zero).
bool nul_at(const std::string &text, size_t i) {
  for (size_t k = 0; k < FORM.unit; ++k)
    if (i + k >= text.size() || text[i + k] != '\0') return false;
  return true;
}

// Whether rest starts with a NUL character, and whether text holds one.
bool starts_with_nul(const std::string &rest) { return nul_at(rest, 0); }
bool contains_nul(const std::string &text) {
  for (size_t i = 0; i + FORM.unit <= text.size(); i += FORM.unit)
    if (nul_at(text, i)) return true;
  return false;
}

// Output room that always suffices (the list's bound for the pair: an
// IL--XX escape of every input byte in the widest form included).
size_t ample(size_t input) { return fuzzed_pair::max_output(input); }

// Small rooms exactly (0 to 15, odd ones included), then coarser steps.
size_t room_from(uint8_t b, size_t input) {
  if (b < 16) return b;
  if (b == 255) return ample(input);
  return static_cast<size_t>(b - 16) * 5 + 16;
}

struct outcome {
  size_t result;
  int error;  // errno after the call when it failed, else 0
  std::string written;
  size_t consumed;
};

// One conversion call over input with room bytes of output space.
outcome convert_call(void *cd, const std::string &input, size_t room) {
  exact_buffer in(input);
  exact_buffer out = output_buffer(room);
  char *in_ptr = in.data();
  size_t in_left = input.size();
  char *out_ptr = out.data();
  size_t out_left = room;
  errno = ERRNO_SENTINEL;
  const size_t result = _icv_iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  const int error = errno;

  CHECK(in_ptr >= in.data() && out_ptr >= out.data());
  const auto consumed = static_cast<size_t>(in_ptr - in.data());
  const auto written = static_cast<size_t>(out_ptr - out.data());
  CHECK(consumed <= input.size() && consumed + in_left == input.size());
  CHECK(written <= room && written + out_left == room);
  CHECK(untouched_past(out, written, result == FAILED ? error : 0));
  CHECK(result == FAILED || valid_count(result, consumed));
  const std::string rest = input.substr(consumed);
  if (result != FAILED) {
    CHECK(error == 0);  // a conversion call clears errno and success keeps it
    CHECK(in_left == 0);
  } else {
    CHECK(error == E2BIG || error == EILSEQ || error == EINVAL);
    if (error == E2BIG) CHECK(in_left != 0);
    if (error == EINVAL) CHECK(is_incomplete(rest));
    if (error == EILSEQ) CHECK(starts_illegal(rest));
  }
  return {result, result == FAILED ? error : 0, std::string(out.data(), written), consumed};
}

// A reset: kind 0 to 3 are plain (null inbuf or null *inbuf, null outbuf or
// null *outbuf), kind 4 and 5 flushing with room bytes of output space.
outcome reset_call(void *cd, unsigned kind, size_t room) {
  exact_buffer out = output_buffer(room);
  char *null_in = nullptr;
  char *null_out = nullptr;
  char *out_ptr = out.data();
  size_t out_left = room;
  size_t in_left = 7;  // a reset never reads it
  char **inbuf = (kind & 1) ? &null_in : nullptr;
  size_t *inbytesleft = (kind & 1) ? &in_left : nullptr;
  const bool flushing = kind >= 4;
  char **outbuf = flushing ? &out_ptr : ((kind & 2) ? &null_out : nullptr);
  errno = ERRNO_SENTINEL;
  const size_t result = _icv_iconv(cd, inbuf, inbytesleft, outbuf, &out_left);
  const int error = errno;
  if (!flushing) {
    CHECK(result == 0 && error == ERRNO_SENTINEL);
    CHECK(out_left == room);
    CHECK(untouched_past(out, 0, 0));
    return {0, 0, std::string(), 0};
  }
  const auto written = static_cast<size_t>(out_ptr - out.data());
  CHECK(written <= room && written + out_left == room);
  CHECK(untouched_past(out, written, result == FAILED ? error : 0));
  CHECK(result == 0 || (result == FAILED && error == E2BIG));
  if (result == FAILED) CHECK(written == 0);
  return {result, result == FAILED ? error : 0, std::string(out.data(), written), 0};
}

// A control request, checked against a model of the handle's flag word.
void ctl_call(void *cd, int request, int value, uint32_t *model) {
  int arg = value;
  errno = ERRNO_SENTINEL;
  const int result = _icv_iconvctl(cd, request, &arg);
  const int error = errno;
  if (request < 1 || request > 7) {
    CHECK(result == -1 && error == ENOTSUP && arg == value);
    return;
  }
  CHECK(result == 0 && error == ERRNO_SENTINEL);
  switch (request) {
    case 1:
      CHECK(arg == static_cast<int>(*model));
      break;
    case 2:
      CHECK(arg == ((*model & DISCARD_PAIR) != 0));
      break;
    case 3:
      CHECK(arg == ((*model & TRANSLITERATE_BIT) != 0));
      break;
    case 4:
      *model = static_cast<uint32_t>(value);
      break;
    case 5:
      *model = value ? *model | DISCARD_PAIR : *model & ~DISCARD_PAIR;
      break;
    case 6:
      *model = value ? *model | TRANSLITERATE_BIT : *model & ~TRANSLITERATE_BIT;
      break;
    case 7:
      CHECK(arg == 0);
      break;
  }
  if (request >= 4 && request <= 6) CHECK(arg == value);
}

void *open_with(uint32_t flags) {
  void *cd = _icv_open_attr(static_cast<int>(flags), nullptr);
  CHECK(cd != failed_handle() && cd != nullptr);
  return cd;
}

// A one-shot conversion of piece; without a NUL in it, and unless the input
// ends inside a character, it must do exactly what a handle with the two
// honoured bits does.
void iconvstr_call(const std::string &piece, size_t room, int str_flags) {
  exact_buffer in(piece);
  exact_buffer out = output_buffer(room);
  size_t in_left = piece.size();
  size_t out_left = room;
  errno = ERRNO_SENTINEL;
  const size_t result = _icv_iconvstr(in.data(), &in_left, out.data(), &out_left, str_flags);
  const int error = errno;
  CHECK(in_left <= piece.size() && out_left <= room);
  const size_t consumed = piece.size() - in_left;
  const size_t written = room - out_left;
  CHECK(untouched_past(out, written, result == FAILED ? error : 0));
  const std::string rest = piece.substr(consumed);
  CHECK(result == FAILED || valid_count(result, consumed));
  if (result != FAILED) {
    CHECK(error == 0);
    CHECK(in_left == 0 || (starts_with_nul(rest) && !(str_flags & SKIP_NUL_BIT)));
  } else {
    CHECK(error == E2BIG || error == EILSEQ || error == EINVAL);
    if (error == E2BIG) CHECK(in_left != 0);
    if (error == EILSEQ) CHECK(starts_illegal(rest) && !(str_flags & REPLACE_CHARS_BIT));
    if (error == EINVAL) CHECK(is_incomplete(rest) && !(str_flags & REPLACE_CHARS_BIT));
  }

  if (contains_nul(piece)) return;
  void *cd = open_with(static_cast<uint32_t>(str_flags) & (SKIP_NUL_BIT | REPLACE_CHARS_BIT));
  const outcome handle = convert_call(cd, piece, room);
  _icv_close(cd);
  if (handle.error == EINVAL) return;
  CHECK(handle.result == result && handle.error == (result == FAILED ? error : 0));
  CHECK(handle.consumed == consumed);
  CHECK(handle.written == std::string(out.data(), written));
}

// Runs the script on one handle, then converts what is left and flushes.
void run_script(uint32_t flags, const std::string &script, const std::string &text) {
  uint32_t model = flags;
  void *cd = open_with(flags);
  size_t delivered = 0;
  size_t consumed = 0;
  byte_reader r(reinterpret_cast<const uint8_t *>(script.data()), script.size());
  while (!r.exhausted()) {
    const uint8_t op = r.next();
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {
        delivered = std::min(text.size(), delivered + r.next());
        const std::string pending = text.substr(consumed, delivered - consumed);
        consumed += convert_call(cd, pending, room_from(r.next(), pending.size())).consumed;
        break;
      }
      case 3:
        reset_call(cd, (op >> 3) & 3, 0);
        break;
      case 4:
        reset_call(cd, 4 + ((op >> 3) & 1), room_from(r.next(), 0));
        break;
      case 5: {
        const int request = static_cast<int>(r.next() % 10) - 1;
        const int value = request == 4
                              ? static_cast<int>(big5p_fuzz::flags_from_selector(r.next16()))
                              : static_cast<int8_t>(r.next());
        ctl_call(cd, request, value, &model);
        break;
      }
      case 6: {
        const size_t length = r.next();
        const size_t start = text.empty() ? 0 : r.next() * 31u % text.size();
        const std::string piece = text.substr(start, length);
        const size_t room = room_from(r.next(), piece.size());
        iconvstr_call(piece, room, static_cast<int>(big5p_fuzz::flags_from_selector(r.next16())));
        break;
      }
      case 7:
        _icv_close(cd);
        if (op & 8) {
          cd = _icv_open();
          CHECK(cd != failed_handle() && cd != nullptr);
          model = 0;
          ctl_call(cd, 1, 0, &model);
        } else {
          cd = open_with(model);
        }
        consumed = delivered;
        break;
    }
  }
  // Whatever is left, with ample room; an error ends it.
  if (consumed < text.size()) {
    const std::string pending = text.substr(consumed);
    convert_call(cd, pending, ample(pending.size()));
  }
  reset_call(cd, 4, ample(0));
  _icv_close(cd);
}

// The text in pieces, POSIX-style, against one call with ample room, each
// ended by a flushing reset. The schedule takes two bytes per call: the size
// of the next piece of input (with a plain or flushing reset before the call
// on its top bits), and the output room. When it runs out, the rest comes at
// once with ample room.
void check_pieces_equal_whole(uint32_t flags, const std::string &script, const std::string &text) {
  void *cd = open_with(flags);
  const outcome whole = convert_call(cd, text, ample(text.size()));
  const std::string whole_output = whole.written + reset_call(cd, 4, ample(0)).written;
  _icv_close(cd);
  CHECK(whole.error != E2BIG);

  cd = open_with(flags);
  byte_reader schedule(reinterpret_cast<const uint8_t *>(script.data()), script.size());
  std::string output;
  size_t delivered = 0;
  size_t consumed = 0;
  int final_error = 0;
  for (unsigned calls = 0;; ++calls) {
    CHECK(calls < 4 * script.size() + 16);  // every round of the schedule moves on
    const uint8_t piece = schedule.next();
    const uint8_t room_byte = schedule.next();
    const bool last = schedule.exhausted();
    if (!last && (piece & 0x80)) reset_call(cd, piece & 3, 0);
    // A flushing reset writes codes held by restoration, which one call
    // might have restored; so only without restoration.
    if (!last && (piece & 0x40) && (flags & RESTORE_BITS) == 0) {
      const outcome flushed = reset_call(cd, 4 + (piece & 1), room_byte & 7);
      CHECK(flushed.result == 0 && flushed.written.empty());
    }
    delivered = last ? text.size() : std::min(text.size(), delivered + (piece & 0x3F));
    const std::string pending = text.substr(consumed, delivered - consumed);
    const outcome call = convert_call(
        cd, pending, last ? ample(pending.size()) : room_from(room_byte, pending.size()));
    output += call.written;
    consumed += call.consumed;
    CHECK(output.size() <= whole_output.size() &&
          whole_output.compare(0, output.size(), output) == 0);
    CHECK(consumed <= whole.consumed);
    if (call.error == EILSEQ ||
        ((call.result != FAILED || call.error == EINVAL) && delivered == text.size())) {
      final_error = call.error;
      break;
    }
  }
  output += reset_call(cd, 4, ample(0)).written;
  _icv_close(cd);
  CHECK(output == whole_output);
  CHECK(final_error == whole.error);
  CHECK(consumed == whole.consumed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  big5p_fuzz::fuzz_input in = big5p_fuzz::split_fuzz_input(data, size);
  if (in.text.size() > MAX_TEXT) in.text.resize(MAX_TEXT);
  const uint32_t flags = big5p_fuzz::flags_from_selector(in.flag_selector);
  run_script(flags, in.script, in.text);
  check_pieces_equal_whole(flags, in.script, in.text);
  return 0;
}
