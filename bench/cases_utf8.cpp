/*
 * Builds the groups that time several converters between BIG5+ and UTF-8 over the same bytes, and
 * sets our rows against the quickest peer. make_utf8_inputs comes first and fixes the texts;
 * utf8_groups turns them into timed cases; print_utf8_summary reads those cases once they have
 * been measured. A case's run lambda returns the bytes written, or a negative number on failure,
 * and shares ownership of a state holding what it needs open. Handles are opened while the cases
 * are built, so opening is not part of the timed run. The states write into one shared output
 * buffer, so a case's output must be looked at before another case runs.
 */
#include "bench/cases_utf8.h"

#include <dlfcn.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "bench/module_api.h"
#include "bench/output_buffer.h"
#include "bench/utf8_loops.h"
#include "modules/cpu_level.h"

namespace bench {
namespace {

// The value iconv_open returns on failure; a descriptor equal to it must not be closed.
const iconv_t NO_CD = reinterpret_cast<iconv_t>(-1);
// iconv's error result. Success is any other value, since iconv returns the number of irreversible
// conversions, which need not be 0.
const size_t FAILED = static_cast<size_t>(-1);
constexpr const char *ICU_BIG5 = "windows-950-2000";
// Indexed like utf8_inputs::big5 and utf8_inputs::utf8, so the order here must match the order in
// which make_utf8_inputs fills them.
const char *const SIZE_KEYS[3] = {"line", "page", "text"};
// Bytes of the page: a screenful of text, cut at the end of a line.
constexpr size_t PAGE_BYTES = 4000;

// Room for either direction's output: UTF-8 is at most 1.5 times the BIG5,
// BIG5 at most the UTF-8.
size_t room_for(size_t input_len) { return input_len * 2 + 64; }

// The step through unsigned char keeps a high byte in 0x00 to 0xFF: 0xA4 becomes 0x00A4, where a
// signed char would be sign-extended to 0xFFA4.
std::u16string widened(const char *bytes, size_t len) {
  std::u16string units(len, u'\0');
  for (size_t i = 0; i < len; ++i) units[i] = static_cast<unsigned char>(bytes[i]);
  return units;
}

// The output buffer of a case and what its last run wrote, shown to the
// check column one unit per byte.
struct output_state {
  size_t room;  // of the shared output buffer
  // Set only after a run has succeeded; a failed run returns before the assignment and leaves the
  // earlier count.
  size_t written = 0;
  // Asks for the worst case of either direction up front, so that no run has to grow the buffer:
  // 4000 bytes of input ask for 8064.
  explicit output_state(size_t input_len) : room(take_room(room_for(input_len))) {}
  // Looked up at each call instead of being stored, so a state does not hold on to an old address
  // if a later take_room moves the buffer.
  char *output() const { return shared_output().data(); }
  virtual ~output_state() = default;
};

// The lambda's copy of s keeps the state, and any handle a derived state owns, alive as long as
// the case can still be asked for its output. Nothing is widened until last_output is called,
// which keeps that copy out of the timed run.
timed_case with_output(timed_case c, const std::shared_ptr<output_state> &s) {
  c.last_output = [s] { return widened(s->output(), s->written); };
  return c;
}

// Converts as much as the system iconv can read. Each failure stops with in at the offending byte;
// the loop steps over that one byte and resumes with the same output position. For 0x41 0xFF 0x42
// it writes A, skips 0xFF, writes B and returns 2 bytes.
std::string system_utf8(const std::string &big5) {
  iconv_t cd = iconv_open("UTF-8", "BIG5");
  std::string out(big5.size() * 2 + 16, '\0');
  char *in = const_cast<char *>(big5.data());
  size_t in_left = big5.size();
  char *o = out.data();
  size_t out_left = out.size();
  // in_left is tested first, so that skipping the last byte ends the loop without another call.
  while (in_left > 0 && iconv(cd, &in, &in_left, &o, &out_left) == FAILED) {
    // Only one byte is skipped, even for an unreadable pair, so the second byte of the pair is
    // then tried as the start of a character.
    ++in;  // a byte the system's BIG5 cannot read is left out
    --in_left;
  }
  // out_left is what remains unused of the original size, so the difference is the number of bytes
  // written over all the calls.
  out.resize(out.size() - out_left);
  iconv_close(cd);
  return out;
}

// --- ours -------------------------------------------------------------------

struct ours_state : output_state {
  // Owned by this state: opened in the constructor, closed in the destructor. Copying the state
  // would close it twice, so cases share it through a shared_ptr.
  utf8_loop *loop;
  ours_state(size_t n, utf8_direction d, int level)
      : output_state(n), loop(open_utf8_loop(d, level)) {}
  ~ours_state() override { close_utf8_loop(loop); }
};

// Converts the whole input in one call. The lambda keeps a reference to input, not a copy, so the
// string must outlive the case. level is a CPU level cast to int, or PLAIN_LOOP.
timed_case ours_case(std::string label, utf8_direction d, int level, const std::string &input) {
  auto s = std::make_shared<ours_state>(input.size(), d, level);
  timed_case c = make_case(std::move(label), "ours", static_cast<double>(input.size()));
  c.run = [s, &input]() -> long {
    const long n = run_utf8_loop(s->loop, input.data(), input.size(), s->output(), s->room);
    if (n >= 0) s->written = static_cast<size_t>(n);
    return n;
  };
  return with_output(std::move(c), s);
}

// One call per line on one handle: input holds the lines one after the
// other, each ending at its place in ends.
timed_case ours_lines_case(std::string label, utf8_direction d, int level, const std::string &input,
                           const std::vector<size_t> &ends) {
  auto s = std::make_shared<ours_state>(input.size(), d, level);
  timed_case c = make_case(std::move(label), "ours", static_cast<double>(input.size()));
  c.run = [s, &input, &ends]() -> long {
    size_t start = 0;
    size_t written = 0;
    // The ends are offsets into the joined text: with ends 60 and 140 the calls cover bytes 0 to
    // 59 and 60 to 139. Output is packed the same way, each call starting where the previous one
    // stopped and given only the room still left.
    for (const size_t line_end : ends) {
      const long n = run_utf8_loop(s->loop, input.data() + start, line_end - start,
                                   s->output() + written, s->room - written);
      // One failing line fails the whole run, because a shorter total would make the case look
      // faster than it is.
      if (n < 0) return -1;
      written += static_cast<size_t>(n);
      start = line_end;
    }
    s->written = written;
    return static_cast<long>(written);
  };
  return with_output(std::move(c), s);
}

// --- a build's module, loaded as a framework loads it -------------------------

struct module_state : output_state {
  // A copy, because add_modules loads into a variable that is gone after its loop step while the
  // case runs much later.
  module_api api;
  void *cd;
  std::vector<size_t> ends;  // where each call's input ends
  // The members are initialised in the order they are declared, so the base has taken its room
  // before the module's open is called.
  module_state(size_t n, const module_api &a, std::vector<size_t> e)
      : output_state(n), api(a), cd(a.open()), ends(std::move(e)) {}
  ~module_state() override {
    if (cd != failed_handle()) api.close(cd);
  }
};

// One call of the module's _icv_iconv per piece of input (the pieces end at
// ends), on one handle.
timed_case module_case(std::string label, const module_api &api, const std::string &input,
                       std::vector<size_t> ends) {
  // The state takes its own list of ends: the whole-text groups pass a temporary one holding just
  // input.size(), which a captured reference would outlive.
  auto s = std::make_shared<module_state>(input.size(), api, std::move(ends));
  timed_case c = make_case(std::move(label), "ours", static_cast<double>(input.size()));
  // A case that could not open goes back without run or last_output, so users must test failed
  // before calling either. It still belongs in the group, where the reason can be shown.
  if (s->cd == failed_handle()) {
    c.failed = true;
    c.failure = "the module's open failed";
    return c;
  }
  c.run = [s, &input]() -> long {
    char *out = s->output();
    // out and out_left are declared outside the loop because the module's iconv advances them; the
    // pieces' outputs thus follow one another without any added arithmetic.
    size_t out_left = s->room;
    size_t start = 0;
    for (const size_t end : s->ends) {
      char *in = const_cast<char *>(input.data()) + start;
      size_t in_left = end - start;
      // Leftover input counts as failure too, so a case cannot pass by converting only part of a
      // piece. No reset call is made between pieces, unlike in system_lines_case.
      if (s->api.iconv(s->cd, &in, &in_left, &out, &out_left) == FAILED || in_left != 0) return -1;
      start = end;
    }
    s->written = s->room - out_left;
    return static_cast<long>(s->written);
  };
  return with_output(std::move(c), s);
}

// Rows for the modules of builds (ours first, then the --also ones), or
// notes where a module cannot be loaded.
void add_modules(group &g, const std::vector<std::pair<std::string, std::string>> &modules,
                 utf8_direction d, const std::string &input, const std::vector<size_t> &ends) {
  // The percent sign is a literal part of the file name, between source and target encoding. The
  // leading slash joins it to dir, so a dir of /opt/m gives /opt/m/BIG5+%UTF-8.so.
  const char *file = d == utf8_direction::big5p_to_utf8 ? "/BIG5+%UTF-8.so" : "/UTF-8%BIG5+.so";
  for (const auto &[label, dir] : modules) {
    module_api api;
    std::string why;
    // A module that does not load costs only its own row: the reason becomes a note and the loop
    // goes on to the next build.
    if (load_module(dir + file, &api, &why))
      g.cases.push_back(module_case(label, api, input, ends));
    else
      g.notes.push_back(label + " not measured: " + why);
  }
}

// --- the system iconv ---------------------------------------------------------

struct system_state : output_state {
  iconv_t cd;
  // Takes the target before the source, the order iconv_open itself uses; swapping them would time
  // the other direction.
  system_state(size_t n, const char *to, const char *from)
      : output_state(n), cd(iconv_open(to, from)) {}
  ~system_state() override {
    if (cd != NO_CD) iconv_close(cd);
  }
};

timed_case system_case(std::string label, const char *to, const char *from,
                       const std::string &input) {
  auto s = std::make_shared<system_state>(input.size(), to, from);
  timed_case c = make_case(std::move(label), "glibc", static_cast<double>(input.size()));
  if (s->cd == NO_CD) {
    c.failed = true;
    c.failure = std::string("iconv_open(") + to + ", " + from + ") failed";
    return c;
  }
  c.run = [s, &input]() -> long {
    char *in = const_cast<char *>(input.data());
    size_t in_left = input.size();
    char *out = s->output();
    size_t out_left = s->room;
    // Compared with FAILED and not with 0, since a positive result is still a success.
    if (iconv(s->cd, &in, &in_left, &out, &out_left) == FAILED || in_left != 0) return -1;
    // The call with null input writes out anything still pending and puts the descriptor back in
    // its initial state, so the next run on the same descriptor starts like the first.
    if (iconv(s->cd, nullptr, nullptr, &out, &out_left) == FAILED) return -1;
    s->written = s->room - out_left;
    return static_cast<long>(s->written);
  };
  return with_output(std::move(c), s);
}

// Both input and ends are captured by reference and must outlive the case.
timed_case system_lines_case(std::string label, const char *to, const char *from,
                             const std::string &input, const std::vector<size_t> &ends) {
  auto s = std::make_shared<system_state>(input.size(), to, from);
  timed_case c = make_case(std::move(label), "glibc", static_cast<double>(input.size()));
  if (s->cd == NO_CD) {
    c.failed = true;
    c.failure = std::string("iconv_open(") + to + ", " + from + ") failed";
    return c;
  }
  c.run = [s, &input, &ends]() -> long {
    char *out = s->output();
    size_t out_left = s->room;
    size_t start = 0;
    for (const size_t line_end : ends) {
      char *in = const_cast<char *>(input.data()) + start;
      size_t in_left = line_end - start;
      if (iconv(s->cd, &in, &in_left, &out, &out_left) == FAILED || in_left != 0) return -1;
      // Done after each line, inside the timed run, so that a line starts from the initial state
      // as a separate text would; its cost is part of this row's figure.
      if (iconv(s->cd, nullptr, nullptr, &out, &out_left) == FAILED) return -1;
      start = line_end;
    }
    s->written = s->room - out_left;
    return static_cast<long>(s->written);
  };
  return with_output(std::move(c), s);
}

// --- ICU: ucnv_convertEx between two converters kept open ---------------------

struct icu_state : output_state {
  UConverter *target = nullptr;
  UConverter *source = nullptr;
  // UTF-16 work space for ucnv_convertEx, which goes from source to target through it. Kept in the
  // state so that runs do not allocate it; text longer than 16384 units passes through in several
  // fills.
  std::u16string pivot = std::u16string(16384, u'\0');
  // One err serves both opens: ICU functions return at once when handed an error already set, so a
  // failed first open leaves source null and the first error intact for the caller to report.
  icu_state(size_t n, const char *to, const char *from, UErrorCode *err) : output_state(n) {
    target = ucnv_open(to, err);
    source = ucnv_open(from, err);
  }
  ~icu_state() override {
    if (target != nullptr) ucnv_close(target);
    if (source != nullptr) ucnv_close(source);
  }
};

timed_case icu_case(std::string label, const char *to, const char *from, const std::string &input) {
  UErrorCode err = U_ZERO_ERROR;
  auto s = std::make_shared<icu_state>(input.size(), to, from, &err);
  timed_case c = make_case(std::move(label), "icu", static_cast<double>(input.size()));
  // U_FAILURE is false for ICU's warnings, so a converter opened with a mere warning is still
  // timed.
  if (U_FAILURE(err)) {
    c.failed = true;
    c.failure = std::string("ucnv_open failed: ") + u_errorName(err);
    return c;
  }
  c.run = [s, &input]() -> long {
    // Must start afresh in each run, as ucnv_convertEx does nothing when passed an earlier
    // failure.
    UErrorCode error = U_ZERO_ERROR;
    char *target = s->output();
    const char *source = input.data();
    auto *pivot = reinterpret_cast<UChar *>(s->pivot.data());
    // Read and write positions both at the start mean an empty pivot, so no units of the previous
    // run are converted again.
    UChar *pivot_source = pivot;
    UChar *pivot_target = pivot;
    // The two true arguments are reset and flush: both converters start clean, and the input's end
    // is the end of the text. With ICU's default callbacks an unmappable character is substituted
    // instead of failing, so this row can succeed on text that the iconv rows reject.
    ucnv_convertEx(s->target, s->source, &target, s->output() + s->room, &source,
                   input.data() + input.size(), pivot, &pivot_source, &pivot_target,
                   pivot + s->pivot.size(), true, true, &error);
    if (U_FAILURE(error)) return -1;
    s->written = static_cast<size_t>(target - s->output());
    return static_cast<long>(s->written);
  };
  return with_output(std::move(c), s);
}

// --- encoding_rs ----------------------------------------------------------------

using rs_fn = long (*)(const unsigned char *src, size_t src_len, unsigned char *dst,
                       size_t dst_cap);

// Either both pointers are set or both are null, as load_rs fills them only after finding both
// symbols.
struct rs_functions {
  rs_fn decode = nullptr;  // Big5 to UTF-8
  rs_fn encode = nullptr;  // UTF-8 to Big5
};

// Returns null functions and a reason in why on failure; why is left untouched on success. The
// library is not closed after a success, because the cases go on calling into it.
rs_functions load_rs(const std::string &path, std::string *why) {
  rs_functions f;
  // An empty path skips dlopen, which could otherwise hand back the running program itself.
  void *library = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    *why = "encoding_rs skipped: " + path + " not built (scripts/bench.sh builds it)";
    return f;
  }
  void *decode = dlsym(library, "bench_encoding_rs_big5_to_utf8");
  void *encode = dlsym(library, "bench_encoding_rs_utf8_to_big5");
  if (decode == nullptr || encode == nullptr) {
    *why = "encoding_rs skipped: " + path + " has no UTF-8 functions";
    return f;
  }
  // The pointer's bytes are copied because standard C++ does not guarantee a cast from an object
  // pointer to a function pointer.
  std::memcpy(&f.decode, &decode, sizeof decode);
  std::memcpy(&f.encode, &encode, sizeof encode);
  return f;
}

// The functions keep no handle between calls, so the plain output_state is enough here.
timed_case rs_case(std::string label, rs_fn fn, const std::string &input) {
  auto s = std::make_shared<output_state>(input.size());
  timed_case c = make_case(std::move(label), "encoding_rs", static_cast<double>(input.size()));
  c.run = [s, fn, &input]() -> long {
    const long n = fn(reinterpret_cast<const unsigned char *>(input.data()), input.size(),
                      reinterpret_cast<unsigned char *>(s->output()), s->room);
    if (n >= 0) s->written = static_cast<size_t>(n);
    return n;
  };
  return with_output(std::move(c), s);
}

// Small sizes stay exact: 4000 gives "4000 bytes", while 2500000 gives "2.50 MB". The change comes
// at 100000, shown as "0.10 MB".
std::string mb(size_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(bytes) / 1e6);
  return bytes < 100000 ? std::to_string(bytes) + " bytes" : buf;
}

// Adds the row at the detected level first and the plain loop last. With levels, rows for the
// levels up to the detected one come between; higher ones are left out because this CPU does not
// offer them.
void add_ours(group &g, utf8_direction d, const std::string &input, bool levels) {
  const auto best = module_cpu::detected_cpu_level();
  const std::string name = d == utf8_direction::big5p_to_utf8 ? "BIG5+ -> UTF-8" : "UTF-8 -> BIG5+";
  g.cases.push_back(ours_case(
      std::string("ours ") + name + " (run kernel, " + module_cpu::cpu_level_name(best) + ")", d,
      static_cast<int>(best), input));
  if (levels)
    for (auto level : module_cpu::CPU_LEVELS)
      if (level <= best)
        g.cases.push_back(
            ours_case(std::string("ours, CPU level ") + module_cpu::cpu_level_name(level), d,
                      static_cast<int>(level), input));
  g.cases.push_back(ours_case("ours, plain loop (no run kernel)", d, PLAIN_LOOP, input));
}

}  // namespace

// The result must stay in place while cases built from it exist, since they refer to its strings
// and lists.
utf8_inputs make_utf8_inputs(const workloads &w) {
  utf8_inputs in;
  // The line: the first translation of a typical length with ideographs in
  // it; the page: the text up to the end of a line near PAGE_BYTES.
  for (const auto &s : w.strings)
    if (s.size() >= 60 && s.size() <= 160) {
      size_t high = 0;
      for (char ch : s) high += static_cast<unsigned char>(ch) >= 0x80;
      // At least a third of the bytes must be high: a 60-byte string needs 20. A BIG5 character's
      // second byte may be below 0x80, so an ideograph can count as one high byte or two.
      if (high * 3 >= s.size()) {
        in.big5[0] = s;
        break;
      }
    }
  // With no string that fits, the first one stands in, or an empty line when there are no strings.
  if (in.big5[0].empty()) in.big5[0] = w.strings.empty() ? std::string() : w.strings.front();
  // The search starts at PAGE_BYTES, so the page runs over it: a newline at offset 4020 gives 4021
  // bytes. Without a newline from there on, the page is the whole text. The cut cannot split a
  // character, as a newline is never the second byte of a BIG5 pair.
  const size_t page_end = w.text.find('\n', PAGE_BYTES);
  in.big5[1] = w.text.substr(0, page_end == std::string::npos ? w.text.size() : page_end + 1);
  in.big5[2] = w.text;
  for (int k = 0; k < 3; ++k) in.utf8[k] = system_utf8(in.big5[k]);
  for (const auto &line : w.strings) {
    if (line.empty()) continue;
    const std::string utf8 = system_utf8(line);
    // A string with nothing readable is left out of both joined texts, so entry i of the two end
    // lists stays the same string.
    if (utf8.empty()) continue;
    in.big5_lines += line;
    // Recorded after appending, so it is the offset just past the string and the start of the
    // next.
    in.big5_line_ends.push_back(in.big5_lines.size());
    in.utf8_lines += utf8;
    in.utf8_line_ends.push_back(in.utf8_lines.size());
  }
  return in;
}

std::vector<group> utf8_groups(const utf8_inputs &in, const std::string &encoding_rs_path,
                               bool levels,
                               const std::vector<std::pair<std::string, std::string>> &modules,
                               const std::function<bool(const std::string &)> &wanted) {
  std::string rs_why;
  // Loaded once for all groups; when it fails, the one reason is repeated in the notes of the
  // line, page and text groups.
  const rs_functions rs = load_rs(encoding_rs_path, &rs_why);
  std::vector<group> groups;
  for (int k = 0; k < 3; ++k) {
    const std::string &input = in.big5[k];
    // Tested before any case is made, so an unwanted group opens no handles and loads no modules.
    if (!wanted(std::string("utf8_decode_") + SIZE_KEYS[k])) continue;
    group g = make_group(std::string("utf8_decode_") + SIZE_KEYS[k],
                         std::string("BIG5+ -> UTF-8, ") + SIZE_KEYS[k] + " of the real text (" +
                             mb(input.size()) + " of BIG5)",
                         work_kind::bytes, input.size());
    add_ours(g, utf8_direction::big5p_to_utf8, input, levels);
    // A list with the single end input.size() makes the module convert the whole input in one
    // call, like our own row.
    add_modules(g, modules, utf8_direction::big5p_to_utf8, input, {input.size()});
    g.cases.push_back(system_case("system iconv BIG5 -> UTF-8", "UTF-8", "BIG5", input));
    g.cases.push_back(
        icu_case("ICU ucnv_convertEx windows-950-2000 -> UTF-8", "UTF-8", ICU_BIG5, input));
    if (rs.decode != nullptr)
      g.cases.push_back(rs_case("encoding_rs Big5 decode_to_utf8", rs.decode, input));
    else
      g.notes.push_back(rs_why);
    groups.push_back(std::move(g));
  }
  for (int k = 0; k < 3; ++k) {
    const std::string &input = in.utf8[k];
    if (!wanted(std::string("utf8_encode_") + SIZE_KEYS[k])) continue;
    group g = make_group(std::string("utf8_encode_") + SIZE_KEYS[k],
                         std::string("UTF-8 -> BIG5+, ") + SIZE_KEYS[k] + " of the real text (" +
                             mb(input.size()) + " of UTF-8)",
                         work_kind::bytes, input.size());
    add_ours(g, utf8_direction::utf8_to_big5p, input, levels);
    add_modules(g, modules, utf8_direction::utf8_to_big5p, input, {input.size()});
    g.cases.push_back(system_case("system iconv UTF-8 -> BIG5", "BIG5", "UTF-8", input));
    g.cases.push_back(
        icu_case("ICU ucnv_convertEx UTF-8 -> windows-950-2000", ICU_BIG5, "UTF-8", input));
    if (rs.encode != nullptr)
      g.cases.push_back(rs_case("encoding_rs Big5 encode_from_utf8", rs.encode, input));
    else
      g.notes.push_back(rs_why);
    groups.push_back(std::move(g));
  }
  // One call per line, both directions.
  for (const auto d : {utf8_direction::big5p_to_utf8, utf8_direction::utf8_to_big5p}) {
    const bool decode = d == utf8_direction::big5p_to_utf8;
    const std::string key = decode ? "utf8_decode_lines" : "utf8_encode_lines";
    if (!wanted(key)) continue;
    const std::string &input = decode ? in.big5_lines : in.utf8_lines;
    // A reference into in, not a copy, as the line cases keep pointing at this list.
    const std::vector<size_t> &ends = decode ? in.big5_line_ends : in.utf8_line_ends;
    const std::string name = decode ? "BIG5+ -> UTF-8" : "UTF-8 -> BIG5+";
    char title[160];
    std::snprintf(title, sizeof title, "%s, one call per line of the catalogues (%zu lines, %s)",
                  name.c_str(), ends.size(), mb(input.size()).c_str());
    group g = make_group(key, title, work_kind::bytes, input.size());
    const auto best = module_cpu::detected_cpu_level();
    g.cases.push_back(ours_lines_case(
        std::string("ours ") + name + " (run kernel, " + module_cpu::cpu_level_name(best) + ")", d,
        static_cast<int>(best), input, ends));
    if (levels)
      for (auto level : module_cpu::CPU_LEVELS)
        if (level <= best)
          g.cases.push_back(
              ours_lines_case(std::string("ours, CPU level ") + module_cpu::cpu_level_name(level),
                              d, static_cast<int>(level), input, ends));
    g.cases.push_back(
        ours_lines_case("ours, plain loop (no run kernel)", d, PLAIN_LOOP, input, ends));
    add_modules(g, modules, d, input, ends);
    // The system iconv is the sole peer in the per-line groups, so the summary compares our rows
    // with it alone.
    g.cases.push_back(
        decode ? system_lines_case("system iconv BIG5 -> UTF-8", "UTF-8", "BIG5", input, ends)
               : system_lines_case("system iconv UTF-8 -> BIG5", "BIG5", "UTF-8", input, ends));
    groups.push_back(std::move(g));
  }
  return groups;
}

void print_utf8_summary(const std::vector<group> &groups) {
  for (const auto &g : groups) {
    // rfind with position 0 can match only at the start, which makes this a prefix test that
    // passes over other groups in a mixed list.
    if (g.key.rfind("utf8_", 0) != 0) continue;
    const timed_case *fastest = nullptr;
    for (const auto &c : g.cases)
      if (c.peer != "ours" && !c.failed && (fastest == nullptr || speed(c) > speed(*fastest)))
        fastest = &c;
    // Without a peer that ran there is nothing to divide by, so the group is left out of the
    // summary.
    if (fastest == nullptr) continue;
    std::printf("   %-18s fastest peer %s (%.1f MB/s)\n", g.key.c_str(), fastest->label.c_str(),
                speed(*fastest) / 1e6);
    for (const auto &c : g.cases)
      if (c.peer == "ours")
        std::printf("   %-18s %s / fastest peer: %.2fx\n", g.key.c_str(), c.label.c_str(),
                    ratio_between(c, *fastest));
  }
}

}  // namespace bench
