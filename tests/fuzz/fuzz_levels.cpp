// Fuzz target: every module pair's conversion loop with its run kernel at
// every CPU level the machine has, in one process, against the same loop at
// the portable (scalar) level, and that against the plain loop without a
// run kernel. Each handle gets the same calls; after every call the result,
// errno, both cursors and the whole output buffer must be the same as the
// scalar level's. The output buffer is filled with a pattern before each
// call, and nothing past the output cursor may change it (but for the bytes
// of a character rolled back with E2BIG, which then must match as well).
//
// The levels are those the machine has as tests/support/machine_cpu_levels.h
// reads them, not as the modules' dispatch chooses (that choice has a test
// of its own), and they are the module_cpu::CPU_LEVELS of the kernels: a new
// level or a new kernel at a level is covered as it is added.
//
// Input: byte 0 chooses the pair (its value modulo 4: BIG5+ to UCS-2BE,
// UCS-2BE to BIG5+, BIG5+ to UTF-8, UTF-8 to BIG5+) and, with bit 2, one-shot
// mode (as _icv_iconvstr sets it); the rest is laid out as fuzz_input.h says
// (flag selector, script, text). Script operations (first byte % 4): 0 and 1
// convert (how many more bytes of the text to deliver, output room), 2
// flushing reset (output room), 3 plain reset. After an illegal sequence
// the next call starts one byte further on. When the script ends, the rest
// of the text goes in one call with ample room, then a flushing reset.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "encodings/BIG5+_ops.h"
#include "encodings/UCS-2_ops.h"
#include "encodings/UTF-8_ops.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/generic_iconv_pair.h"
#include "modules/big5p_ucs2be_run.h"
#include "modules/big5p_utf8/run.h"
#include "modules/cpu_level.h"
#include "modules/ucs2be_big5p/run.h"
#include "modules/utf8_big5p/run.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/machine_cpu_levels.h"
#include "tests/support/pair_loop.h"

namespace {

using big5p_fuzz::byte_reader;
using module_cpu::cpu_level;

constexpr size_t FAILED = static_cast<size_t>(-1);
// Longest text a run converts; longer inputs are cut, which keeps runs fast.
constexpr size_t MAX_TEXT = 4096;

[[noreturn]] void check_failed(const char *expression, const char *level, int line) {
  std::fprintf(stderr, "fuzz_levels.cpp:%d: check failed at level %s: %s\n", line, level,
               expression);
  std::abort();
}
#define CHECK_AT(level, cond) ((cond) ? (void)0 : check_failed(#cond, level, __LINE__))

// --- The loops ---------------------------------------------------------------

// A pair's run kernel at a fixed level; RunAt is the kernel's
// convert_run_at.
template <cpu_level Level, auto RunAt>
struct run_at {
  static bool convert_run(generic_iconv_state *st, char *&in, size_t &in_left, char *&out,
                          size_t &out_left) {
    return RunAt(Level, st, in, in_left, out, out_left);
  }
};

// One loop behind handles of its own, which live in heap storage, and its
// name in messages.
struct loop : pair_loop::loop_side {
  const char *name;
};

template <typename Pair>
loop loop_of(const char *name) {
  return {pair_loop::pair_side<Pair>(), name};
}

constexpr size_t LEVELS = std::size(module_cpu::CPU_LEVELS);
static_assert(module_cpu::CPU_LEVELS[0] == cpu_level::scalar, "the first level is the reference");

// A pair's loops: the plain one, then one per CPU level.
struct pair_loops {
  loop plain;
  std::array<loop, LEVELS> at;
};

template <typename From, typename To, auto RunAt, size_t... I>
pair_loops loops_of(std::index_sequence<I...>) {
  return {loop_of<generic_iconv_pair<From, To>>("plain"),
          {loop_of<generic_iconv_pair<From, To, run_at<module_cpu::CPU_LEVELS[I], RunAt>>>(
              module_cpu::cpu_level_name(module_cpu::CPU_LEVELS[I]))...}};
}

template <typename From, typename To, auto RunAt>
pair_loops loops_of() {
  return loops_of<From, To, RunAt>(std::make_index_sequence<LEVELS>());
}

const pair_loops &loops_of_pair(unsigned pair) {
  static const pair_loops loops[] = {
      loops_of<big5p_codec::ops, ucs2_codec::ops, big5p_ucs2be::convert_run_at>(),
      loops_of<ucs2_codec::ops, big5p_codec::ops, ucs2be_big5p::convert_run_at>(),
      loops_of<big5p_codec::ops, utf8_codec::ops, big5p_utf8::convert_run_at>(),
      loops_of<utf8_codec::ops, big5p_codec::ops, utf8_big5p::convert_run_at>(),
  };
  return loops[pair % 4];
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

// A conversion call over input with room bytes of output space, or with
// input null a reset: flushing into that room, or plain. Input and output
// are heap blocks of exactly their size, so that the address sanitizer
// catches an access past them.
outcome call(const loop &l, void *cd, const std::string *input, size_t room, bool flush) {
  std::unique_ptr<char[]> in_copy;
  char *in = nullptr;
  size_t in_left = 0;
  if (input != nullptr) {
    in_copy.reset(new char[input->size()]);
    std::memcpy(in_copy.get(), input->data(), input->size());
    in = in_copy.get();
    in_left = input->size();
  }
  const std::unique_ptr<char[]> out_buffer(new char[room]);
  for (size_t i = 0; i < room; ++i) out_buffer[i] = pattern_byte(i);
  char *out = out_buffer.get();
  size_t out_left = room;
  const bool writes = input != nullptr || flush;
  errno = 0;
  const size_t result =
      l.convert(cd, input != nullptr ? &in : nullptr, &in_left, writes ? &out : nullptr, &out_left);
  const int error = result == FAILED ? errno : 0;

  const size_t consumed = input != nullptr ? static_cast<size_t>(in - in_copy.get()) : 0;
  const auto written = static_cast<size_t>(out - out_buffer.get());
  CHECK_AT(l.name, written <= room && written + out_left == room);
  if (input != nullptr)
    CHECK_AT(l.name, consumed <= input->size() && consumed + in_left == input->size());
  if (error != E2BIG)
    for (size_t i = written; i < room; ++i) CHECK_AT(l.name, out_buffer[i] == pattern_byte(i));
  return {result, error, consumed, written, std::string(out_buffer.get(), room)};
}

// Handles of a pair's loops: the plain loop's, the scalar level's, and
// those of the other levels the machine has.
class handles {
 public:
  handles(const pair_loops &loops, uint32_t flags, bool one_shot) {
    add(loops.plain, flags, one_shot);
    for (size_t i = 0; i < LEVELS; ++i)
      if (machine_cpu::has_level(static_cast<int>(module_cpu::CPU_LEVELS[i])))
        add(loops.at[i], flags, one_shot);
  }
  ~handles() {
    for (const auto &[l, cd] : open_) l->close(cd);
  }
  handles(const handles &) = delete;
  handles &operator=(const handles &) = delete;

  // The same call on every handle; returns the scalar level's outcome
  // after holding every other to it.
  outcome call_all(const std::string *input, size_t room, bool flush = true) {
    const outcome plain = call(*open_[0].first, open_[0].second, input, room, flush);
    const outcome scalar = call(*open_[1].first, open_[1].second, input, room, flush);
    CHECK_AT("scalar (against the plain loop)", scalar == plain);
    for (size_t i = 2; i < open_.size(); ++i) {
      const outcome o = call(*open_[i].first, open_[i].second, input, room, flush);
      CHECK_AT(open_[i].first->name, o.result == scalar.result);
      CHECK_AT(open_[i].first->name, o.error == scalar.error);
      CHECK_AT(open_[i].first->name, o.consumed == scalar.consumed);
      CHECK_AT(open_[i].first->name, o.written == scalar.written);
      CHECK_AT(open_[i].first->name, o.buffer == scalar.buffer);
    }
    return scalar;
  }

 private:
  void add(const loop &l, uint32_t flags, bool one_shot) {
    void *cd = l.open(flags, one_shot);
    open_.emplace_back(&l, cd);
  }
  std::vector<std::pair<const loop *, void *>> open_;
};

// Output room that always suffices (see fuzz_module.cpp).
size_t ample(size_t input) { return input * 16 + 16; }

// Small rooms exactly (0 to 15, odd ones included), then coarser steps.
size_t room_from(uint8_t b, size_t input) {
  if (b < 16) return b;
  if (b == 255) return ample(input);
  return static_cast<size_t>(b - 16) * 5 + 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const unsigned pair = data[0] % 4;
  const bool one_shot = (data[0] & 4) != 0;
  big5p_fuzz::fuzz_input in = big5p_fuzz::split_fuzz_input(data + 1, size - 1);
  if (in.text.size() > MAX_TEXT) in.text.resize(MAX_TEXT);
  const uint32_t flags = big5p_fuzz::flags_from_selector(in.flag_selector);
  const std::string &text = in.text;

  handles h(loops_of_pair(pair), flags, one_shot);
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
        const outcome o = h.call_all(&pending, room_from(r.next(), pending.size()));
        consumed += o.consumed;
        if (o.error == EILSEQ && consumed < delivered) ++consumed;
        break;
      }
      case 2:
        h.call_all(nullptr, room_from(r.next(), 0));
        break;
      case 3:
        h.call_all(nullptr, 0, false);
        break;
    }
  }
  if (consumed < text.size()) {
    const std::string pending = text.substr(consumed);
    h.call_all(&pending, ample(pending.size()));
  }
  h.call_all(nullptr, ample(0));
  return 0;
}
