// Fuzz target: every module pair's conversion loop with its run kernel at
// every CPU level the machine has, in one process, against the same loop at
// the portable (scalar) level, and that against the plain loop without a
// run kernel. Each handle gets the same calls; after every call the result,
// errno, both cursors and the whole output buffer must be the same as the
// scalar level's. The output buffer is filled with a pattern before each
// call, and nothing past the output cursor may change it (but for the bytes
// of a character rolled back with E2BIG, which then must match as well).
// Every call's input ends right before an unreadable page, and so does its
// output room: a kernel that reads or writes a byte past either faults.
//
// The pairs are those of the build's list (tests/support/level_loops.h), the
// levels those the machine has as tests/support/machine_cpu_levels.h reads
// them, not as the modules' dispatch chooses (that choice has a test of its
// own), and they are the module_cpu::CPU_LEVELS of the kernels: a new pair,
// level or kernel is covered as it is added.
//
// Input: byte 0 holds the mode (bit 0: one-shot, as _icv_iconvstr sets it);
// then the pair's name ("BIG5+%UTF-8") and a NUL byte, so that a seed keeps
// its pair whatever pairs are added (a name the build does not have chooses
// a pair by its bytes); the rest is laid out as fuzz_input.h says (flag
// selector, script, text). Script operations (first byte % 4): 0 and 1
// convert (how many more bytes of the text to deliver, output room), 2
// flushing reset (output room), 3 plain reset. After an illegal sequence the
// next call starts one byte further on. When the script ends, the rest of
// the text goes in one call with ample room, then a flushing reset.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "modules/cpu_level.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/level_loops.h"
#include "tests/support/machine_cpu_levels.h"
#include "tests/support/page_end.h"

namespace {

using big5p_fuzz::byte_reader;
using level_loops::LEVELS;
using level_loops::pair_loops;
using pair_loop::loop_side;

constexpr size_t FAILED = static_cast<size_t>(-1);
// Longest text a run converts; longer inputs are cut, which keeps runs fast.
constexpr size_t MAX_TEXT = 4096;

[[noreturn]] void check_failed(const char *expression, const char *level, int line) {
  std::fprintf(stderr, "fuzz_levels.cpp:%d: check failed at level %s: %s\n", line, level,
               expression);
  std::abort();
}
#define CHECK_AT(level, cond) ((cond) ? (void)0 : check_failed(#cond, level, __LINE__))

static_assert(module_cpu::CPU_LEVELS[0] == module_cpu::cpu_level::scalar,
              "the first level is the reference");

// One loop and its name in messages.
struct loop {
  const loop_side *side;
  const char *name;
};

// The pair an input names.
const pair_loops &pair_named(const std::string &name) {
  const auto pairs = level_loops::every_pair();
  for (const pair_loops &p : pairs)
    if (p.name() == name) return p;
  uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return pairs[hash % pairs.size()];
}

// --- One call on every handle -------------------------------------------------

// The byte an output buffer holds at place i before a call: it differs from
// place to place, so that a store past the output cursor shows even when it
// writes the bytes of a character.
char pattern_byte(size_t i) { return static_cast<char>(0xA5 ^ ((i * 0x3B) & 0xFF)); }

struct outcome {
  size_t result;
  int error;  // errno after a failed call, else 0
  size_t consumed;
  size_t written;
  std::string buffer;  // the whole output buffer
};

bool operator==(const outcome &a, const outcome &b) {
  return a.result == b.result && a.error == b.error && a.consumed == b.consumed &&
         a.written == b.written && a.buffer == b.buffer;
}

// Input and output end right before an unreadable page.
page_end::buffer &input_pages() {
  static page_end::buffer pages(MAX_TEXT);
  return pages;
}
page_end::buffer &output_pages() {
  static page_end::buffer pages(1 << 20);
  return pages;
}

// A conversion call over input with room bytes of output space, or with
// input null a reset: flushing into that room, or plain.
outcome call(const loop &l, void *cd, const std::string *input, size_t room, bool flush) {
  char *in = nullptr;
  char *in_start = nullptr;
  size_t in_left = 0;
  if (input != nullptr) {
    in_start = in = input_pages().last(input->size());
    std::memcpy(in, input->data(), input->size());
    in_left = input->size();
  }
  CHECK_AT(l.name, room <= output_pages().capacity());
  char *const out_start = output_pages().last(room);
  for (size_t i = 0; i < room; ++i) out_start[i] = pattern_byte(i);
  char *out = out_start;
  size_t out_left = room;
  const bool writes = input != nullptr || flush;
  errno = 0;
  const size_t result = l.side->convert(cd, input != nullptr ? &in : nullptr, &in_left,
                                        writes ? &out : nullptr, &out_left);
  const int error = result == FAILED ? errno : 0;

  const size_t consumed = input != nullptr ? static_cast<size_t>(in - in_start) : 0;
  const auto written = static_cast<size_t>(out - out_start);
  CHECK_AT(l.name, written <= room && written + out_left == room);
  if (input != nullptr)
    CHECK_AT(l.name, consumed <= input->size() && consumed + in_left == input->size());
  if (error != E2BIG)
    for (size_t i = written; i < room; ++i) CHECK_AT(l.name, out_start[i] == pattern_byte(i));
  return {result, error, consumed, written, std::string(out_start, room)};
}

// Handles of a pair's loops: the plain loop's, the scalar level's, and
// those of the other levels the machine has (a pair without a run kernel
// has only the plain loop and the scalar level's, which is the same).
class handles {
 public:
  handles(const pair_loops &p, uint32_t flags, bool one_shot) {
    add({&p.plain, "plain"}, flags, one_shot);
    for (size_t i = 0; i < LEVELS; ++i)
      if (machine_cpu::has_level(static_cast<int>(module_cpu::CPU_LEVELS[i])) &&
          (i == 0 || p.has_run))
        add({&p.at[i], module_cpu::cpu_level_name(module_cpu::CPU_LEVELS[i])}, flags, one_shot);
  }
  ~handles() {
    for (const auto &[l, cd] : open_) l.side->close(cd);
  }
  handles(const handles &) = delete;
  handles &operator=(const handles &) = delete;

  // The same call on every handle; returns the scalar level's outcome
  // after holding every other to it.
  outcome call_all(const std::string *input, size_t room, bool flush = true) {
    const outcome plain = call(open_[0].first, open_[0].second, input, room, flush);
    const outcome scalar = call(open_[1].first, open_[1].second, input, room, flush);
    CHECK_AT("scalar (against the plain loop)", scalar == plain);
    for (size_t i = 2; i < open_.size(); ++i) {
      const outcome o = call(open_[i].first, open_[i].second, input, room, flush);
      const char *name = open_[i].first.name;
      CHECK_AT(name, o.result == scalar.result);
      CHECK_AT(name, o.error == scalar.error);
      CHECK_AT(name, o.consumed == scalar.consumed);
      CHECK_AT(name, o.written == scalar.written);
      CHECK_AT(name, o.buffer == scalar.buffer);
    }
    return scalar;
  }

 private:
  void add(loop l, uint32_t flags, bool one_shot) {
    open_.emplace_back(l, l.side->open(flags, one_shot));
  }
  std::vector<std::pair<loop, void *>> open_;
};

// Small rooms exactly (0 to 15, odd ones included), then coarser steps, or
// (255) a room that always suffices.
size_t room_from(const pair_loops &p, uint8_t b, size_t input) {
  if (b < 16) return b;
  if (b == 255) return p.max_output(input);
  return static_cast<size_t>(b - 16) * 5 + 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const bool one_shot = (data[0] & 1) != 0;
  const auto *name_end = static_cast<const uint8_t *>(std::memchr(data + 1, 0, size - 1));
  if (name_end == nullptr) return 0;
  const pair_loops &p =
      pair_named(std::string(reinterpret_cast<const char *>(data + 1), name_end - (data + 1)));
  const size_t header = static_cast<size_t>(name_end + 1 - data);
  big5p_fuzz::fuzz_input in = big5p_fuzz::split_fuzz_input(data + header, size - header);
  if (in.text.size() > MAX_TEXT) in.text.resize(MAX_TEXT);
  const uint32_t flags = big5p_fuzz::flags_from_selector(in.flag_selector);
  const std::string &text = in.text;

  handles h(p, flags, one_shot);
  size_t delivered = 0;
  size_t consumed = 0;
  byte_reader r(reinterpret_cast<const uint8_t *>(in.script.data()), in.script.size());
  while (!r.exhausted()) {
    const uint8_t op = r.next();
    switch (op % 4) {
      case 0:
      case 1: {
        delivered = std::min(text.size(), delivered + r.next());
        const std::string pending = text.substr(consumed, delivered - consumed);
        const outcome o = h.call_all(&pending, room_from(p, r.next(), pending.size()));
        consumed += o.consumed;
        if (o.error == EILSEQ && consumed < delivered) ++consumed;
        break;
      }
      case 2:
        h.call_all(nullptr, room_from(p, r.next(), 0));
        break;
      case 3:
        h.call_all(nullptr, 0, false);
        break;
    }
  }
  if (consumed < text.size()) {
    const std::string pending = text.substr(consumed);
    h.call_all(&pending, p.max_output(pending.size()));
  }
  h.call_all(nullptr, p.max_output(0));
  return 0;
}
