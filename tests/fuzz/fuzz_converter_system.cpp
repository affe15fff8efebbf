// Fuzz target: the converter's input path through the system iconv
// (tools/system_iconv_source, big5p-iconv -f <system encoding> -t BIG5+),
// streamed by the converter's loop into BIG5+ over the host layer and the
// built UCS-2BE%BIG5+ module, without a process.
//
// Input: byte 0 chooses the source encoding from a fixed table (one the
// system iconv lacks makes the input do nothing), byte 1 the policy (bits
// 0-1: none, -c, --replace, --replace-hex) and --translit (bit 2), byte 2
// the block size - 1; the rest is the text, read from a memory file.
//
// Checks:
// - the BIG5+ bytes, the trouble and stop flags and the messages (with their
//   positions, in their order) are the same with one block for the whole
//   text as with the chosen small block size: no cut of the input between
//   blocks changes anything;
// - trouble is reported exactly when the system iconv finds illegal or
//   incomplete input in the text, or reads a character BIG5+ cannot write
//   (beyond U+FFFF, which the UCS-2BE text between the two cannot carry, or
//   without a code or, with --translit, a substitute in BIG5+), except that
//   --translit's "?" for one (with -c too) counts as converted;
// - without a policy, the output is the text the system iconv reads before
//   the first illegal input (with what its decoder holds back at that point),
//   cut before the first character BIG5+ cannot write (with --translit:
//   that character as "?"), as the UTF-8%BIG5+ module writes it;
// - under -c, the output is what the system iconv reads with //IGNORE, the
//   characters BIG5+ cannot write left out (with --translit: "?"), as the
//   UTF-8%BIG5+ module writes
//   it. Not compared when the text has illegal input for the decoders whose
//   state after it //IGNORE leaves otherwise than a decoder that stopped
//   there and is called again after the sequence, as the converter's is:
//   those that hold a letter back (CP1258, CP1255, TCVN5712-1; the converter
//   writes the held letter out before the illegal sequence, while //IGNORE
//   lets a combining mark after the skipped bytes join it), and UTF-7 (an
//   illegal byte in base64 ends base64 under //IGNORE; the stopped decoder
//   is still in base64 after it).
#include <iconv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "big5p/host.h"
#include "tests/fuzz/built_modules.h"
#include "tools/local_pairs.h"
#include "tools/output_sink.h"
#include "tools/stream_converter.h"
#include "tools/system_iconv_source.h"

namespace host = big5p::host;

namespace {
// The converter's messages of the current run, in order.
std::vector<std::string> messages;
}  // namespace

// The converter's two diagnostics functions, replaced: messages are kept for
// comparison instead of printed.
namespace big5p_iconv {
void report(const std::string &message) { messages.push_back(message); }
std::string hex_bytes(const unsigned char *bytes, std::size_t len) {
  std::string out;
  char two[4];
  for (std::size_t i = 0; i < len; ++i) {
    std::snprintf(two, sizeof(two), i == 0 ? "%02X" : " %02X", bytes[i]);
    out += two;
  }
  return out;
}
}  // namespace big5p_iconv

namespace {

[[noreturn]] void check_failed(const char *expression, int line) {
  std::fprintf(stderr, "fuzz_converter_system.cpp:%d: check failed: %s\n", line, expression);
  std::abort();
}
#define CHECK(cond) ((cond) ? (void)0 : check_failed(#cond, __LINE__))

constexpr size_t FAILED = static_cast<size_t>(-1);
const iconv_t NO_HANDLE = reinterpret_cast<iconv_t>(-1);

struct encoding {
  const char *name;
  // After illegal input, //IGNORE leaves its decoder in another state than
  // the converter's (see the top of this file).
  bool ignore_differs;
};
constexpr encoding ENCODINGS[] = {
    {"UTF-16", false},      {"UTF-16LE", false},  {"UTF-32BE", false},  {"UTF-8", false},
    {"CP1258", true},       {"CP1255", true},     {"TCVN5712-1", true}, {"BIG5-HKSCS", false},
    {"ISO-2022-JP", false}, {"SHIFT_JIS", false}, {"GB18030", false},   {"EUC-KR", false},
    {"UTF-7", true},
};
constexpr size_t ENCODING_COUNT = sizeof(ENCODINGS) / sizeof(ENCODINGS[0]);
bool available[ENCODING_COUNT];

class memory_sink : public big5p_iconv::output_sink {
 public:
  bool put(const char *data, size_t len) override {
    bytes.append(data, len);
    return true;
  }
  bool finish() override { return true; }
  std::string bytes;
};

struct run_result {
  std::string written;
  bool trouble;
  bool stop;
  std::vector<std::string> messages;
};

int memory_file(const std::string &text) {
  const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
  CHECK(fd >= 0);
  CHECK(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  CHECK(lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

// big5p-iconv -f <from> -t BIG5+ with the policy and block size, on the text.
run_result run_converter(const char *from, const big5p_iconv::policy &pol, size_t block,
                         const std::string &text) {
  big5p_iconv::stream_setup setup;
  setup.pol = pol;
  setup.target = "BIG5+";
  setup.cd = host::iconv_open_attr("BIG5+", "UCS-2BE", pol.non_identical_bits());
  CHECK(setup.cd != host::failed_handle());
  setup.pair = big5p_iconv::find_local_pair("UCS-2BE", "BIG5+");
  CHECK(setup.pair != nullptr);
  const iconv_t source_cd = ::iconv_open("UCS-4BE", from);
  CHECK(source_cd != NO_HANDLE);
  messages.clear();
  memory_sink sink;
  big5p_iconv::file_result result;
  const int fd = memory_file(text);
  {
    big5p_iconv::stream_converter converter(setup, sink, block);
    big5p_iconv::system_iconv_source source(fd, source_cd, from, *setup.pair, pol, "input", "BIG5+",
                                            block);
    result = converter.convert(source, "input");
  }
  close(fd);
  ::iconv_close(source_cd);
  host::iconv_close(setup.cd);
  return {sink.bytes, result.trouble, result.stop, messages};
}

// The system iconv's reading of the text, in one call with ample room and a
// flush after it (also after an error: what the decoder holds back then
// stands for input before the error).
struct system_reading {
  std::vector<char32_t> code_points;
  bool faulty;       // illegal or incomplete input met (for //IGNORE: left at the end)
  bool well_formed;  // the calls behaved as documented
};

system_reading read_with_system(const char *from, const std::string &text, bool ignore) {
  system_reading reading{{}, false, true};
  const iconv_t cd = ::iconv_open(ignore ? "UCS-4BE//IGNORE" : "UCS-4BE", from);
  CHECK(cd != NO_HANDLE);
  std::vector<char> in(text.begin(), text.end());
  in.push_back('\0');
  std::vector<char> out(16 * text.size() + 64);
  char *in_ptr = in.data();
  size_t in_left = text.size();
  char *out_ptr = out.data();
  size_t out_left = out.size();
  for (;;) {
    char *const before = in_ptr;
    if (::iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != FAILED) break;
    const int e = errno;
    if (e == EILSEQ && ignore && (in_left == 0 || in_ptr != before)) {
      // //IGNORE skipped something and says so at the end of the call.
      if (in_left == 0) break;
      continue;
    }
    if (e == EILSEQ || e == EINVAL) {
      reading.faulty = true;
      break;
    }
    reading.well_formed = false;
    break;
  }
  if (::iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == FAILED) reading.well_formed = false;
  ::iconv_close(cd);
  const auto *p = reinterpret_cast<const unsigned char *>(out.data());
  const size_t count = static_cast<size_t>(out_ptr - out.data()) / 4;
  for (size_t i = 0; i < count; ++i, p += 4)
    reading.code_points.push_back(static_cast<char32_t>(p[0]) << 24 |
                                  static_cast<char32_t>(p[1]) << 16 |
                                  static_cast<char32_t>(p[2]) << 8 | p[3]);
  return reading;
}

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

// The UTF-8 text through the UTF-8%BIG5+ module in one call with the flag
// word, then a flush; false when the module refuses any of it.
bool utf8_to_big5p(const std::string &text, int flags, std::string *written) {
  host::handle cd = host::iconv_open_attr("BIG5+", "UTF-8", flags);
  CHECK(cd != host::failed_handle());
  std::vector<char> in(text.begin(), text.end());
  in.push_back('\0');
  std::vector<char> out(4 * text.size() + 64);
  char *in_ptr = in.data();
  size_t in_left = text.size();
  char *out_ptr = out.data();
  size_t out_left = out.size();
  const bool ok = host::iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != FAILED &&
                  host::iconv(cd, nullptr, nullptr, &out_ptr, &out_left) != FAILED;
  host::iconv_close(cd);
  written->assign(out.data(), static_cast<size_t>(out_ptr - out.data()));
  return ok;
}

int translit_bit(bool translit) { return translit ? host::NON_ID_TRANSLITERATE : 0; }

// Whether BIG5+, after UCS-2BE, can write the character (with --translit:
// a substitute for it), asked of the UTF-8%BIG5+ module; remembered.
bool big5p_writes(char32_t cp, bool translit) {
  if (cp > 0xFFFF) return false;  // UCS-2BE cannot carry it
  static std::vector<std::int8_t> known[2] = {std::vector<std::int8_t>(0x10000),
                                              std::vector<std::int8_t>(0x10000)};
  std::int8_t &k = known[translit][cp];
  if (k == 0) {
    // One the module cannot write (nor substitute) it discards.
    std::string one;
    append_utf8(cp, &one);
    std::string written;
    const bool ok = utf8_to_big5p(one, host::NON_ID_DISCARD | translit_bit(translit), &written);
    k = ok && !written.empty() ? 1 : -1;
  }
  return k > 0;
}

// The code points BIG5+ writes as BIG5+: with --translit each it cannot
// write is "?", as iconv's //TRANSLIT writes it; else the output ends before
// the first when stop_at_unwritable, and they are left out when not. Sets
// *unwritable when it meets one it cannot write.
std::string expected_big5p(const std::vector<char32_t> &code_points, bool translit,
                           bool stop_at_unwritable, bool *unwritable) {
  std::string utf8;
  *unwritable = false;
  for (const char32_t cp : code_points) {
    if (!big5p_writes(cp, translit)) {
      *unwritable = true;
      if (translit) utf8 += '?';
      if (translit) continue;
      if (stop_at_unwritable) break;
      continue;
    }
    append_utf8(cp, &utf8);
  }
  std::string written;
  CHECK(utf8_to_big5p(utf8, translit_bit(translit), &written));
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  CHECK(use_built_modules({"/UCS-2BE%BIG5+.so", "/UTF-8%BIG5+.so"}));
  for (size_t i = 0; i < ENCODING_COUNT; ++i) {
    const iconv_t cd = ::iconv_open("UCS-4BE", ENCODINGS[i].name);
    available[i] = cd != NO_HANDLE;
    if (available[i]) ::iconv_close(cd);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const int policies[] = {0, host::ILLEGAL_DISCARD, host::ILLEGAL_REPLACE_CHARS,
                                 host::ILLEGAL_REPLACE_HEX};
  if (size < 3) return 0;
  const size_t which = data[0] % ENCODING_COUNT;
  if (!available[which]) return 0;
  const encoding &enc = ENCODINGS[which];
  big5p_iconv::policy pol;
  pol.illegal = policies[data[1] & 3];
  pol.translit = (data[1] & 4) != 0;
  const size_t block = 1 + static_cast<size_t>(data[2]);
  const std::string text(reinterpret_cast<const char *>(data) + 3, size - 3);

  // One block holds the whole text's UCS-2BE, escapes included.
  const size_t whole = std::max<size_t>(65536, 64 * text.size() + 64);
  const run_result one = run_converter(enc.name, pol, whole, text);
  const run_result cut = run_converter(enc.name, pol, block, text);
  CHECK(cut.written == one.written);
  CHECK(cut.trouble == one.trouble);
  CHECK(cut.stop == one.stop);
  CHECK(cut.messages == one.messages);

  const system_reading strict = read_with_system(enc.name, text, false);
  if (!strict.well_formed) return 0;
  bool unwritable = false;
  const std::string strict_out =
      expected_big5p(strict.code_points, pol.translit, true, &unwritable);
  const bool unwritable_trouble = !pol.handles_unwritable() || pol.counts_unwritable();
  CHECK(one.trouble == (strict.faulty || (unwritable && unwritable_trouble)));
  if (pol.illegal == 0) CHECK(one.written == strict_out);

  if (pol.illegal == host::ILLEGAL_DISCARD && !(enc.ignore_differs && strict.faulty)) {
    const system_reading ignoring = read_with_system(enc.name, text, true);
    if (ignoring.well_formed) {
      bool ignored = false;
      CHECK(one.written == expected_big5p(ignoring.code_points, pol.translit, false, &ignored));
    }
  }
  return 0;
}
