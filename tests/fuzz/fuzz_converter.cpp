// Fuzz target: the converter's streaming loop (tools/stream_converter), with
// its blocks, the carrying over of incomplete characters, the per-sequence
// application of the illegal-input policy, the finding of characters BIG5+
// cannot write and the draining of its output buffer, over the host layer
// and the built modules, without a process.
//
// Input: byte 0 chooses the policy (bits 0-1), the restoration bits (2-3),
// the direction (4: UCS-2BE to BIG5+) and --translit (5), bytes 1-2 the
// block size, byte 3 where the output sink starts to refuse data (0: never),
// the rest is the text, read from a memory file. The bytes the sink receives
// must be exactly what the module writes for the whole text in one call
// under the same flags followed by a flushing reset (without a policy: up to
// the first illegal sequence, or the first character BIG5+ can neither
// write nor substitute, which --translit writes as "?" instead), and under
// --replace-hex the escape of an incomplete last character; trouble must be
// reported exactly when the text has illegal input, such a character (but
// for --translit's "?", with -c too: converted, as iconv's //TRANSLIT), or
// ends inside a character. A
// refusing sink must stop the converter and must have been given a prefix
// of that output.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "big5p/host.h"
#include "tools/diagnostics.h"
#include "tests/fuzz/built_modules.h"
#include "tools/local_pairs.h"
#include "tools/output_sink.h"
#include "tools/stream_converter.h"

namespace host = big5p::host;

// The converter's messages are not needed here; replacing the two
// diagnostics functions keeps the fuzzer's standard error quiet.
namespace big5p_iconv {
void report(const std::string &) {}
std::string hex_bytes(const unsigned char *, std::size_t len) { return std::string(len, 'x'); }
}  // namespace big5p_iconv

namespace {

[[noreturn]] void check_failed(const char *expression, int line) {
  std::fprintf(stderr, "fuzz_converter.cpp:%d: check failed: %s\n", line, expression);
  std::abort();
}
#define CHECK(cond) ((cond) ? (void)0 : check_failed(#cond, __LINE__))

constexpr size_t FAILED = static_cast<size_t>(-1);

// Takes bytes until limit bytes have been given (0: no limit), then refuses.
class memory_sink : public big5p_iconv::output_sink {
 public:
  explicit memory_sink(size_t limit) : limit_(limit) {}
  bool put(const char *data, size_t len) override {
    // Like a failed output file, it refuses everything after a refusal.
    if (refused_ || (limit_ != 0 && bytes.size() + len > limit_)) {
      refused_ = true;
      return false;
    }
    bytes.append(data, len);
    return true;
  }
  bool finish() override { return true; }
  bool refused() const { return refused_; }
  std::string bytes;

 private:
  size_t limit_;
  bool refused_ = false;
};

struct whole_result {
  std::string written;
  int error;    // 0, EILSEQ or EINVAL
  size_t left;  // input not consumed
};

struct pair {
  const char *from;
  const char *to;
};
constexpr pair FORWARD = {"BIG5+", "UCS-2BE"};
constexpr pair REVERSE = {"UCS-2BE", "BIG5+"};

// One call over the whole text with ample room on a fresh handle, then a
// flushing reset.
whole_result convert_whole(const pair &p, const std::string &text, int flags) {
  host::handle cd = host::iconv_open_attr(p.to, p.from, flags);
  CHECK(cd != host::failed_handle());
  std::vector<char> in(text.begin(), text.end());
  in.push_back('\0');  // a non-null pointer even for an empty text
  std::vector<char> out(text.size() * 16 + 16);
  char *in_ptr = in.data();
  size_t in_left = text.size();
  char *out_ptr = out.data();
  size_t out_left = out.size();
  const size_t r = host::iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  const int error = r == FAILED ? errno : 0;
  CHECK(host::iconv(cd, nullptr, nullptr, &out_ptr, &out_left) == 0);
  host::iconv_close(cd);
  CHECK(error == 0 || error == EILSEQ || error == EINVAL);
  return {std::string(out.data(), static_cast<size_t>(out_ptr - out.data())), error, in_left};
}

// The offset of the first UCS-2BE unit that BIG5+ can neither write nor
// (with translit) substitute, each unit converted alone; text.size() if none.
size_t first_unwritable(const std::string &text, bool translit) {
  const int flags = host::NON_ID_DISCARD | (translit ? host::NON_ID_TRANSLITERATE : 0);
  for (size_t at = 0; at + 2 <= text.size(); at += 2) {
    const whole_result r = convert_whole(REVERSE, text.substr(at, 2), flags);
    if (r.error == 0 && r.written.empty()) return at;  // only a discarded one writes nothing
  }
  return text.size();
}

int memory_file(const std::string &text) {
  const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
  CHECK(fd >= 0);
  CHECK(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  CHECK(lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  CHECK(use_built_modules({"/BIG5+%UCS-2BE.so", "/UCS-2BE%BIG5+.so"}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const int policies[] = {0, host::ILLEGAL_DISCARD, host::ILLEGAL_REPLACE_CHARS,
                                 host::ILLEGAL_REPLACE_HEX};
  static const int restorations[] = {0, host::ILLEGAL_RESTORE_HEX, host::NON_ID_RESTORE_HEX,
                                     host::ILLEGAL_RESTORE_HEX | host::NON_ID_RESTORE_HEX};
  if (size < 4) return 0;
  big5p_iconv::stream_setup setup;
  setup.pol.illegal = policies[data[0] & 3];
  setup.restore_bits = restorations[(data[0] >> 2) & 3];
  const bool reverse = (data[0] & 0x10) != 0;
  setup.pol.translit = reverse && (data[0] & 0x20) != 0;
  const pair &p = reverse ? REVERSE : FORWARD;
  setup.target = p.to;
  const size_t block = 1 + ((data[1] | data[2] << 8) & 0x1FFF);
  const size_t sink_limit = static_cast<size_t>(data[3]) * 37;
  const std::string text(reinterpret_cast<const char *>(data) + 4, size - 4);

  // The handles as big5p-iconv opens them.
  const int flags = setup.restore_bits | setup.pol.non_identical_bits();
  setup.cd = host::iconv_open_attr(p.to, p.from, flags);
  CHECK(setup.cd != host::failed_handle());
  setup.pair = big5p_iconv::find_local_pair(p.from, p.to);
  CHECK(setup.pair != nullptr);
  memory_sink sink(sink_limit);
  big5p_iconv::file_result result;
  {
    big5p_iconv::stream_converter converter(setup, sink, block);
    const int fd = memory_file(text);
    result = converter.convert(fd, "input");
    close(fd);
  }
  host::iconv_close(setup.cd);

  if (sink.refused()) CHECK(result.trouble && result.stop);

  const size_t unwritable = reverse ? first_unwritable(text, setup.pol.translit) : text.size();
  const std::string converted = setup.pol.handles_unwritable() ? text : text.substr(0, unwritable);
  whole_result expected = convert_whole(p, converted, setup.pol.illegal | flags);
  if (expected.error == EINVAL && setup.pol.illegal == host::ILLEGAL_REPLACE_HEX) {
    // The converter escapes an incomplete last character too.
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = text.size() - expected.left; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      for (const char c : {'I', 'L', '-', '-', digits[byte >> 4], digits[byte & 15]}) {
        if (!reverse) expected.written += '\0';
        expected.written += c;
      }
    }
  }
  if (sink.refused()) {
    CHECK(sink.bytes.size() <= expected.written.size());
    CHECK(expected.written.compare(0, sink.bytes.size(), sink.bytes) == 0);
    return 0;
  }
  CHECK(sink.bytes == expected.written);
  const bool unwritable_trouble = !setup.pol.handles_unwritable() || setup.pol.counts_unwritable();
  const bool trouble = convert_whole(p, text, setup.restore_bits).error != 0 ||
                       (unwritable < text.size() && unwritable_trouble);
  CHECK(result.trouble == trouble);
  return 0;
}
