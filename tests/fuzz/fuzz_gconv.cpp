// Fuzz target: the gconv module as every program on the machine meets it,
// through the C library's own iconv_open/iconv in this process, with
// GCONV_PATH at the build's gconv directory (set before the first
// iconv_open: the C library reads its configuration once per process).
//
// Chains: BIG5PLUS to UTF-8, UTF-16LE, ISO-8859-1 and WCHAR_T, and from
// UTF-8, UTF-16LE, ISO-8859-1 and WCHAR_T to BIG5PLUS, and BIG5PLUS to
// BIG5PLUS. So the module is the only step (WCHAR_T is the pivot itself:
// the module reads or writes the caller's buffer), the first step calling a
// builtin or a loaded next step, and the last step after a system step;
// BIG5PLUS to BIG5PLUS has both directions of it in one chain. Each chain
// with no suffix, //IGNORE, //TRANSLIT or both.
//
// Input: the layout of fuzz_input.h; the selector's low byte chooses the
// chain (modulo their count), its bits 8 and 9 add //IGNORE and //TRANSLIT,
// and bits 10 and 11 together repeat the text to LONG_TEXT bytes, which
// passes through more than one of the C library's intermediate buffers
// (8160 characters each).
// Script operations, two bytes each (a, b), by a % 4:
//   0, 1  an iconv() call with b + 256 * (a >> 2 & 1) bytes of room and
//         a >> 4 bytes of canary after it;
//   2     b + 1 + 256 * (a >> 2 & 3) more bytes of the text delivered;
//   3     a reset: iconv(cd, NULL, NULL, NULL, NULL) when a & 4, else a
//         flushing reset with b bytes of room (with a & 8 given as an
//         input pointer that points at NULL, which also means a reset).
// The script is repeated while it delivers text and calls, up to a bound;
// then the rest of the text is delivered and converted with ample room.
// The text is cut at MAX_TEXT bytes (or LONG_TEXT, repeated).
//
// Every call's room ends at its canary, and the canary right before a
// PROT_NONE page; the input ends right before one too. Checks:
// - no byte is written before the room, past the room (canary, guard page)
//   or in the room past where *outbuf ends; the cursors agree with the
//   counts; errno is one iconv() documents for a conversion;
// - each call writes exactly what one call with ample room writes on a
//   fresh descriptor for the bytes the call consumed; when the call
//   succeeds, so does that one, with the same count of irreversible
//   conversions; when it reports EILSEQ under //IGNORE, so does that one
//   (it skipped something);
// - the whole run writes what one call with ample room writes, and stops
//   (EILSEQ without //IGNORE, EINVAL for a character cut off at the end)
//   where it stops;
// - a reset writes nothing (every chain is stateless) and changes nothing;
// - the output of one call with ample room is what our modules write:
//   BIG5+ read by BIG5+%UTF-8 (//IGNORE: ILLEGAL_DISCARD), BIG5+ written by
//   UTF-8%BIG5+ (a character it cannot write ends the text; //IGNORE drops
//   it; //TRANSLIT writes its substitute or "?", also with //IGNORE), the
//   other side by the C library (through WCHAR_T, with the same suffix);
//   when that call succeeds, it counts one irreversible conversion for each
//   character BIG5+ writes as a substitute or "?", plus what the C
//   library's own last step counts.
//
// Where the C library's protocol makes a run in pieces differ from one
// call, only what it keeps is compared:
// - the count of irreversible conversions is only returned by a call that
//   succeeds (a call that fails returns -1), so it is compared call by call,
//   never summed;
// - under //IGNORE a skipped sequence is reported by EILSEQ at the end of
//   the call only if the call ends for no other reason: E2BIG (a step's
//   output full after the skip) or EINVAL (a character cut off at the end)
//   replace it, and the next call does not repeat it. So a run in pieces
//   may report fewer skips than one call; each it reports must be real.
#include <iconv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "big5p/host.h"
#include "tests/fuzz/built_modules.h"
#include "tests/fuzz/fuzz_input.h"

#ifndef BIG5P_FUZZ_GCONV_DIR
#error "BIG5P_FUZZ_GCONV_DIR must be defined by the build"
#endif

namespace host = big5p::host;

namespace {

[[noreturn]] void check_failed(const char *expression, int line) {
  std::fprintf(stderr, "fuzz_gconv.cpp:%d: check failed: %s\n", line, expression);
  std::abort();
}
#define CHECK(cond) ((cond) ? (void)0 : check_failed(#cond, __LINE__))

constexpr size_t FAILED = static_cast<size_t>(-1);
const iconv_t NO_HANDLE = reinterpret_cast<iconv_t>(-1);
// Longest text a run converts as it is given, and the length of a text
// repeated.
constexpr size_t MAX_TEXT = 6000;
constexpr size_t LONG_TEXT = 20000;
// Most script operations a run takes (calls, deliveries and resets), for a
// text as it is given and for a text repeated.
constexpr size_t MAX_OPERATIONS = 2048;
constexpr size_t MAX_LONG_OPERATIONS = 256;
constexpr size_t PAGE = 4096;
constexpr size_t OUT_AREA = 1024 * PAGE;  // the most room a call is given
constexpr size_t IN_AREA = 10 * PAGE;     // holds LONG_TEXT
// Room in which some output always fits: a substitute of 24 characters in
// BIG5+, or the C library's longest transliteration.
constexpr size_t ROOM_FOR_ANY_CHARACTER = 256;

struct chain {
  const char *from;
  const char *to;
};
constexpr const char *BIG5PLUS = "BIG5PLUS";
constexpr chain CHAINS[] = {
    {BIG5PLUS, "UTF-8"},      {BIG5PLUS, "UTF-16LE"}, {BIG5PLUS, "ISO-8859-1"},
    {BIG5PLUS, "WCHAR_T"},    {"UTF-8", BIG5PLUS},    {"UTF-16LE", BIG5PLUS},
    {"ISO-8859-1", BIG5PLUS}, {"WCHAR_T", BIG5PLUS},  {BIG5PLUS, BIG5PLUS},
};
constexpr size_t CHAIN_COUNT = sizeof(CHAINS) / sizeof(CHAINS[0]);

bool is_big5plus(const char *name) { return std::strcmp(name, BIG5PLUS) == 0; }

struct policy {
  bool ignore;
  bool translit;
};

std::string suffix(const policy &pol) {
  std::string s;
  if (pol.translit) s += "//TRANSLIT";
  if (pol.ignore) s += pol.translit ? ",IGNORE" : "//IGNORE";
  return s;
}

// An area of `size` bytes that ends right before a PROT_NONE page.
unsigned char *guarded_area(size_t size) {
  void *p = mmap(nullptr, size + PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  CHECK(p != MAP_FAILED);
  auto *base = static_cast<unsigned char *>(p);
  CHECK(mprotect(base + size, PAGE, PROT_NONE) == 0);
  return base;
}
unsigned char *out_area;  // OUT_AREA bytes
unsigned char *in_area;   // IN_AREA bytes

// Whether the chain's last step is the module (it writes the caller's
// buffer itself).
bool last_step_ours;

// What each byte around and inside a call's room is set to before the call:
// a pattern that differs from byte to byte, OUT_AREA bytes of it.
unsigned char *patterned;

// How a run ended.
enum class stop_kind { none, illegal, incomplete };
struct stop {
  stop_kind kind = stop_kind::none;
  size_t at = 0;  // input offset
  bool operator==(const stop &) const = default;
};

struct call_result {
  size_t value;  // what iconv() returned
  int error;     // errno when it failed
  size_t consumed;
  std::string written;
};

// One iconv() call on cd with `room` bytes of output and `canary` bytes after
// them (the canary ends at the guard page), the input `in` placed to end at
// the other guard page. Checks that nothing outside [*outbuf's start, its
// end) changes and that the cursors agree with the counts.
call_result guarded_call(iconv_t cd, const std::string &in, size_t room, size_t canary) {
  CHECK(in.size() <= IN_AREA && room + canary + 16 <= OUT_AREA);
  unsigned char *const in_start = in_area + IN_AREA - in.size();
  if (!in.empty()) std::memcpy(in_start, in.data(), in.size());
  unsigned char *const out_start = out_area + OUT_AREA - canary - room;
  unsigned char *const fill_start = out_start - 16;
  const size_t fill = 16 + room + canary;
  std::memcpy(fill_start, patterned, fill);

  char *in_ptr = reinterpret_cast<char *>(in_start);
  size_t in_left = in.size();
  char *out_ptr = reinterpret_cast<char *>(out_start);
  size_t out_left = room;
  errno = 0;
  const size_t r = ::iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  const int error = errno;

  const auto *in_end = reinterpret_cast<unsigned char *>(in_ptr);
  const auto *out_end = reinterpret_cast<unsigned char *>(out_ptr);
  CHECK(in_end >= in_start && in_end <= in_start + in.size());
  CHECK(static_cast<size_t>(in_end - in_start) + in_left == in.size());
  CHECK(out_end >= out_start && out_end <= out_start + room);
  CHECK(static_cast<size_t>(out_end - out_start) + out_left == room);
  CHECK(std::memcmp(fill_start, patterned, 16) == 0);
  // Past *outbuf the room is left as it was, but for the C library's own
  // last steps under E2BIG: its transliteration writes a replacement
  // before it knows whether all of it fits, and leaves what it wrote when it
  // does not.
  const size_t left_alone = r == FAILED && error == E2BIG && !last_step_ours
                                ? room
                                : static_cast<size_t>(out_end - out_start);
  const size_t from = 16 + left_alone;
  if (std::memcmp(fill_start + from, patterned + from, fill - from) != 0) {
    size_t i = from;
    while (fill_start[i] == patterned[i]) ++i;
    std::fprintf(stderr, "byte %zu of a room of %zu changed (the call wrote %zu, canary %zu)\n",
                 i - 16, room, static_cast<size_t>(out_end - out_start), canary);
    CHECK(fill_start[i] == patterned[i]);
  }
  if (r == FAILED) {
    CHECK(error == E2BIG || error == EILSEQ || error == EINVAL);
  } else {
    CHECK(in_left == 0);
  }
  return {r, r == FAILED ? error : 0, in.size() - in_left,
          std::string(reinterpret_cast<const char *>(out_start),
                      static_cast<size_t>(out_end - out_start))};
}

// A flushing reset (or a plain one without room) on cd: writes nothing,
// since no chain here keeps a state.
enum class reset_kind { plain, flushing, null_input };
void guarded_reset(iconv_t cd, reset_kind kind, size_t room) {
  if (kind == reset_kind::plain) {
    CHECK(::iconv(cd, nullptr, nullptr, nullptr, nullptr) == 0);
    return;
  }
  unsigned char *const out_start = out_area + OUT_AREA - room;
  std::memcpy(out_start, patterned, room);
  char *out_ptr = reinterpret_cast<char *>(out_start);
  size_t out_left = room;
  char *no_input = nullptr;
  size_t no_input_left = 5;
  if (kind == reset_kind::null_input)
    CHECK(::iconv(cd, &no_input, &no_input_left, &out_ptr, &out_left) == 0);
  else
    CHECK(::iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == 0);
  CHECK(out_ptr == reinterpret_cast<char *>(out_start) && out_left == room);
  CHECK(std::memcmp(out_start, patterned, room) == 0);
}

// Room for any output of a text: at most 24 characters of substitute, two
// bytes each, for a character of two bytes or more (one of ISO-8859-1 has
// a substitute of three at most).
size_t ample_room(size_t in_size) { return std::min(OUT_AREA - 32, 24 * in_size + 64); }

// The conversion of `in` in one call with ample room on cd, freshly reset
// (the one call that a call in pieces is held to).
call_result one_call(iconv_t cd, const std::string &in) {
  CHECK(::iconv(cd, nullptr, nullptr, nullptr, nullptr) == 0);
  return guarded_call(cd, in, ample_room(in.size()), 0);
}

struct run_result {
  std::string written;
  stop end;
  // What iconv() returned when one call converted the whole text, else
  // FAILED.
  size_t irreversible = FAILED;
};

// Whether a call's result lets the run go on (and sets *end when not).
bool goes_on(const call_result &c, const policy &pol, bool all_delivered, size_t offset,
             size_t pending_left, stop *end) {
  if (c.value != FAILED || c.error == E2BIG) return true;
  if (c.error == EINVAL) {
    if (!all_delivered) return true;
    *end = {stop_kind::incomplete, offset};
    return false;
  }
  // EILSEQ: with //IGNORE a report of something skipped, after progress.
  if (pol.ignore && (c.consumed > 0 || pending_left == 0)) return true;
  *end = {stop_kind::illegal, offset};
  return false;
}

// The text in one call with ample room (and the calls //IGNORE needs after
// a report), then a flushing reset.
run_result whole(iconv_t cd, const std::string &text, const policy &pol) {
  run_result run;
  CHECK(::iconv(cd, nullptr, nullptr, nullptr, nullptr) == 0);
  size_t offset = 0;
  for (int calls = 0;; ++calls) {
    CHECK(calls < 64);
    const std::string pending = text.substr(offset);
    const call_result c = guarded_call(cd, pending, ample_room(pending.size()), 0);
    CHECK(c.value != FAILED || c.error != E2BIG);
    run.written += c.written;
    offset += c.consumed;
    if (calls == 0) run.irreversible = c.value;
    if (!goes_on(c, pol, true, offset, text.size() - offset, &run.end)) break;
    if (offset == text.size()) break;
    if (c.value != FAILED) break;
  }
  guarded_reset(cd, reset_kind::flushing, 64);
  return run;
}

// The text through the script: delivered in pieces, converted with the rooms
// and canaries the script gives, with its resets; each call held to one
// call with ample room on `fresh` for the bytes it consumed.
run_result in_pieces(iconv_t cd, iconv_t fresh, const std::string &text, const policy &pol,
                     const std::string &script) {
  run_result run;
  CHECK(::iconv(cd, nullptr, nullptr, nullptr, nullptr) == 0);
  size_t delivered = 0;  // text bytes given to the run so far
  size_t offset = 0;     // text bytes consumed
  size_t no_progress = 0;
  auto call = [&](size_t room, size_t canary) {
    const std::string pending = text.substr(offset, delivered - offset);
    const call_result c = guarded_call(cd, pending, room, canary);
    const call_result ref = one_call(fresh, pending.substr(0, c.consumed));
    CHECK(c.written == ref.written);
    if (c.value != FAILED) CHECK(ref.value == c.value);
    if (c.value == FAILED && c.error == EILSEQ && pol.ignore) {
      CHECK(ref.value == FAILED && ref.error == EILSEQ);
    }
    if (c.value == FAILED && c.error == E2BIG && c.consumed == 0 && c.written.empty() &&
        !pending.empty())
      CHECK(room < ROOM_FOR_ANY_CHARACTER);
    run.written += c.written;
    offset += c.consumed;
    no_progress = c.consumed == 0 && c.written.empty() ? no_progress + 1 : 0;
    return goes_on(c, pol, delivered == text.size(), offset, delivered - offset, &run.end);
  };

  const size_t ops = script.size() / 2;
  const size_t bound =
      std::min(4 * text.size() + 64, text.size() > MAX_TEXT ? MAX_LONG_OPERATIONS : MAX_OPERATIONS);
  bool going = true;
  bool delivers = false, calls = false;
  for (size_t i = 0; going && ops > 0 && i < bound; ++i) {
    if (i % ops == 0 && i > 0 && !(delivers && calls)) break;
    if (delivered == text.size() && offset == text.size()) break;
    const auto a = static_cast<uint8_t>(script[2 * (i % ops)]);
    const auto b = static_cast<uint8_t>(script[2 * (i % ops) + 1]);
    switch (a % 4) {
      case 0:
      case 1:
        calls = true;
        going = call(b + 256u * (a >> 2 & 1u), a >> 4);
        break;
      case 2:
        delivers = true;
        delivered = std::min(text.size(), delivered + b + 1 + 256u * (a >> 2 & 3u));
        break;
      default:
        if (a & 4)
          guarded_reset(cd, reset_kind::plain, 0);
        else
          guarded_reset(cd, a & 8 ? reset_kind::null_input : reset_kind::flushing, b);
        break;
    }
  }
  // The rest with ample room.
  delivered = text.size();
  no_progress = 0;
  for (int n = 0; going && offset < text.size(); ++n) {
    CHECK(n < 4096 && no_progress < 64);
    going = call(ample_room(text.size() - offset), 0);
    if (going && offset < text.size() && no_progress > 0) {
      // E2BIG without progress with ample room, or EILSEQ under //IGNORE
      // that consumed nothing while input is left: neither may happen.
      CHECK(false);
    }
  }
  guarded_reset(cd, reset_kind::flushing, 64);
  return run;
}

// --- What our modules write ---------------------------------------------

void append_utf8(char32_t cp, std::string *out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | cp >> 6);
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | cp >> 12);
    *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | cp >> 18);
    *out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Well-formed UTF-8 (what a module wrote) as code points.
std::vector<char32_t> utf8_code_points(const std::string &s) {
  std::vector<char32_t> cps;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    CHECK(i + n <= s.size());
    char32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    cps.push_back(cp);
    i += n;
  }
  return cps;
}

std::string wchar_bytes(const std::vector<char32_t> &cps) {
  std::string s(4 * cps.size(), '\0');
  for (size_t i = 0; i < cps.size(); ++i) {
    const uint32_t v = cps[i];
    std::memcpy(&s[4 * i], &v, 4);
  }
  return s;
}

// A module conversion of the text in one call with the flag word; stops at
// the first error (only what precedes it is returned).
std::string through_module(const char *to, const char *from, const std::string &text, int flags) {
  host::handle cd = host::iconv_open_attr(to, from, flags);
  CHECK(cd != host::failed_handle());
  std::vector<char> in(text.begin(), text.end());
  in.push_back('\0');
  std::vector<char> out(24 * text.size() + 64);
  char *in_ptr = in.data();
  size_t in_left = text.size();
  char *out_ptr = out.data();
  size_t out_left = out.size();
  if (host::iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == FAILED) CHECK(errno != E2BIG);
  host::iconv(cd, nullptr, nullptr, &out_ptr, &out_left);
  host::iconv_close(cd);
  return std::string(out.data(), static_cast<size_t>(out_ptr - out.data()));
}

// Whether BIG5+ writes the code point (with translit: its substitute), asked
// of the UTF-8%BIG5+ module; remembered.
bool big5p_writes(char32_t cp, bool translit) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
  static std::vector<int8_t> known[2] = {std::vector<int8_t>(0x110000),
                                         std::vector<int8_t>(0x110000)};
  int8_t &k = known[translit][cp];
  if (k == 0) {
    std::string one;
    append_utf8(cp, &one);
    const int flags = host::NON_ID_DISCARD | (translit ? host::NON_ID_TRANSLITERATE : 0);
    k = through_module("BIG5+", "UTF-8", one, flags).empty() ? -1 : 1;
  }
  return k > 0;
}

// What a conversion writes, and the count of irreversible conversions it
// returns when it succeeds (else FAILED).
struct output {
  std::string bytes;
  size_t irreversible;
};

// The code points as the UTF-8%BIG5+ module writes them under the policy;
// each it cannot write is substituted (//TRANSLIT, counted), dropped
// (//IGNORE, which makes the call fail) or ends the text (which fails).
output module_big5p(const std::vector<char32_t> &cps, const policy &pol) {
  std::string utf8;
  size_t irreversible = 0;
  for (const char32_t cp : cps) {
    if (big5p_writes(cp, false)) {
      append_utf8(cp, &utf8);
      continue;
    }
    if (pol.translit) {
      ++irreversible;
      if (big5p_writes(cp, true))
        append_utf8(cp, &utf8);
      else
        utf8 += '?';
      continue;
    }
    irreversible = FAILED;
    if (!pol.ignore) break;
  }
  return {through_module("BIG5+", "UTF-8", utf8, pol.translit ? host::NON_ID_TRANSLITERATE : 0),
          irreversible};
}

// A conversion by the C library alone, in one call with ample room (and
// the calls //IGNORE needs), up to the first error.
output system_conversion(const std::string &to, const char *from, const std::string &text,
                         bool ignore) {
  const iconv_t cd = ::iconv_open(to.c_str(), from);
  CHECK(cd != NO_HANDLE);
  std::vector<char> in(text.begin(), text.end());
  in.push_back('\0');
  std::vector<char> out(24 * text.size() + 64);
  char *in_ptr = in.data();
  size_t in_left = text.size();
  char *out_ptr = out.data();
  size_t out_left = out.size();
  size_t irreversible = FAILED;
  for (int calls = 0; calls < 64; ++calls) {
    char *const before = in_ptr;
    const size_t r = ::iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    if (calls == 0) irreversible = r;
    if (r != FAILED) break;
    const int e = errno;
    CHECK(e != E2BIG);
    if (!(e == EILSEQ && ignore && (in_left == 0 || in_ptr != before)) || in_left == 0) break;
  }
  ::iconv(cd, nullptr, nullptr, &out_ptr, &out_left);
  ::iconv_close(cd);
  return {std::string(out.data(), static_cast<size_t>(out_ptr - out.data())), irreversible};
}

// The text's code points as read by the chain's first side: BIG5+ by the
// BIG5+%UTF-8 module, WCHAR_T as it is, any other by the C library.
std::vector<char32_t> read_side(const char *from, const std::string &text, const policy &pol) {
  if (is_big5plus(from))
    return utf8_code_points(
        through_module("UTF-8", "BIG5+", text, pol.ignore ? host::ILLEGAL_DISCARD : 0));
  std::string units = text;
  if (std::strcmp(from, "WCHAR_T") != 0)
    units =
        system_conversion(pol.ignore ? "WCHAR_T//IGNORE" : "WCHAR_T", from, text, pol.ignore).bytes;
  std::vector<char32_t> cps(units.size() / 4);
  for (size_t i = 0; i < cps.size(); ++i) {
    uint32_t v = 0;
    std::memcpy(&v, &units[4 * i], 4);
    cps[i] = v;
  }
  return cps;
}

// What the chain writes for the text with ample room, from our modules.
output expected_output(const chain &ch, const std::string &text, const policy &pol) {
  const std::vector<char32_t> cps = read_side(ch.from, text, pol);
  if (is_big5plus(ch.to)) return module_big5p(cps, pol);
  if (std::strcmp(ch.to, "WCHAR_T") == 0) return {wchar_bytes(cps), 0};
  return system_conversion(ch.to + suffix(pol), "WCHAR_T", wchar_bytes(cps), pol.ignore);
}

// Descriptors, opened once per chain and policy and kept: two per kind, one
// for the run, one for the calls it is held to.
struct descriptors {
  iconv_t run = NO_HANDLE;
  iconv_t fresh = NO_HANDLE;
};
descriptors open_descriptors[CHAIN_COUNT][4];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  CHECK(setenv("GCONV_PATH", BIG5P_FUZZ_GCONV_DIR, 1) == 0);
  // The module stays loaded for the life of the process (the C library may
  // unload it when its last descriptor closes; its coverage counters would be
  // read after they are gone).
  CHECK(dlopen(BIG5P_FUZZ_GCONV_DIR "/BIG5PLUS.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) !=
        nullptr);
  CHECK(use_built_modules({"/BIG5+%UTF-8.so", "/UTF-8%BIG5+.so"}));
  out_area = guarded_area(OUT_AREA);
  patterned = static_cast<unsigned char *>(std::malloc(OUT_AREA));
  CHECK(patterned != nullptr);
  for (size_t i = 0; i < OUT_AREA; ++i) patterned[i] = static_cast<unsigned char>(i * 151 + 89);
  in_area = guarded_area(IN_AREA);
  for (size_t c = 0; c < CHAIN_COUNT; ++c) {
    for (int p = 0; p < 4; ++p) {
      const std::string to = CHAINS[c].to + suffix({(p & 1) != 0, (p & 2) != 0});
      descriptors &d = open_descriptors[c][p];
      d.run = ::iconv_open(to.c_str(), CHAINS[c].from);
      d.fresh = ::iconv_open(to.c_str(), CHAINS[c].from);
      CHECK(d.run != NO_HANDLE && d.fresh != NO_HANDLE);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const big5p_fuzz::fuzz_input in = big5p_fuzz::split_fuzz_input(data, size);
  const size_t which = (in.flag_selector & 0xFF) % CHAIN_COUNT;
  const int p = in.flag_selector >> 8 & 3;
  const policy pol{(p & 1) != 0, (p & 2) != 0};
  std::string text = in.text.substr(0, MAX_TEXT);
  if ((in.flag_selector & 0xC00) == 0xC00 && !text.empty()) {
    while (text.size() < LONG_TEXT) text += text;
    text.resize(LONG_TEXT);
  }
  const descriptors &d = open_descriptors[which][p];
  last_step_ours = is_big5plus(CHAINS[which].to) || std::strcmp(CHAINS[which].to, "WCHAR_T") == 0;

  const run_result one = whole(d.run, text, pol);
  const run_result cut = in_pieces(d.run, d.fresh, text, pol, in.script);
  CHECK(cut.written == one.written);
  CHECK(cut.end == one.end);
  const output expected = expected_output(CHAINS[which], text, pol);
  CHECK(one.written == expected.bytes);
  // Reading BIG5+ loses nothing it does not report (its codes of U+FFFD
  // are characters of their own); writing it, each substitute counts.
  if (one.irreversible != FAILED && expected.irreversible != FAILED)
    CHECK(one.irreversible == expected.irreversible);
  return 0;
}
