// Many threads converting at once through the loaded module, each with
// handles of its own and with one-shot conversions, in pieces and with
// small output room; every result must be byte-exact. Built and run under
// the thread sanitizer in the sanitizer stage of the test script.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "big5p/host.h"
#include "tests/reliability/reference_model.h"
#include "tests/support/module_loader.h"

namespace {

using namespace big5p_reference;

const big5p_test::entry_points &module() { return big5p_test::loaded_module(); }

struct job {
  std::string input;
  uint32_t flags;
  std::string expected;  // the whole output, held text flushed at the end
};

std::vector<job> make_jobs() {
  const std::string texts[] = {
      std::string("Plain ASCII text, line one.\n"),
      std::string("\xA4\x40\xA4\xA4\xA4\xE5\xA1\x40\x81\x40\x8E\x40\xC8\xFE\xFE\xFE", 16),
      std::string("A\x80"
                  "B\xA4\x0A"
                  "C\xFF\xA4\xFF"
                  "D",
                  11),
      std::string("xIL--41yNI--4aIL--4GIIL--414IL-"),
  };
  std::vector<job> jobs;
  for (const std::string &text : texts) {
    std::string input;
    for (int i = 0; i < 40; ++i) input += text;
    for (uint32_t flags : {0u, DISCARD, REPLACE_CHARS, REPLACE_HEX, REPLACE_HEX | RESTORE_IL,
                           DISCARD | RESTORE_IL | RESTORE_NI}) {
      const expected_conversion model = expect(input, flags, false);
      std::string out;
      for (const step &s : model.steps) out += s.out;
      out += model.held;
      // Inputs that stop at an error are converted up to it; the model's
      // steps end there too.
      jobs.push_back({input, flags, out});
    }
  }
  return jobs;
}

// Converts with a handle of its own, in pieces of piece bytes and with room
// bytes of output space per call, POSIX-style, then flushes.
std::string convert_in_pieces(const job &j, size_t piece, size_t room) {
  void *cd = module().open_attr(static_cast<int>(j.flags), nullptr);
  if (cd == reinterpret_cast<void *>(-1)) return "open failed";
  std::string output;
  size_t consumed = 0, delivered = 0;
  std::vector<char> out(room);
  for (int guard = 0; guard < 1000000; ++guard) {
    delivered = std::min(j.input.size(), delivered + piece);
    std::string pending = j.input.substr(consumed, delivered - consumed);
    char *in = pending.data();
    size_t in_left = pending.size();
    char *o = out.data();
    size_t out_left = room;
    const size_t result = module().iconv(cd, &in, &in_left, &o, &out_left);
    const int error = errno;
    output.append(out.data(), static_cast<size_t>(o - out.data()));
    consumed += pending.size() - in_left;
    const bool all = delivered == j.input.size();
    if (result != static_cast<size_t>(-1) && all) break;
    if (result == static_cast<size_t>(-1) && (error == EILSEQ || (error == EINVAL && all))) break;
  }
  std::vector<char> tail(64);
  char *o = tail.data();
  size_t out_left = tail.size();
  module().iconv(cd, nullptr, nullptr, &o, &out_left);
  output.append(tail.data(), static_cast<size_t>(o - tail.data()));
  module().close(cd);
  return output;
}

std::string convert_one_shot(const std::string &input, int str_flags) {
  std::string in = input;
  std::vector<char> out(input.size() * 2 + 2);
  size_t in_left = in.size(), out_left = out.size();
  module().iconvstr(in.data(), &in_left, out.data(), &out_left, str_flags);
  return std::string(out.data(), out.size() - out_left);
}

// Runs body(t) for t = 0 .. count-1, each on a thread of its own; the threads
// start their bodies together, so that the conversions really overlap.
void run_together(int count, const std::function<void(int)> &body) {
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < count; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < count) std::this_thread::yield();
      body(t);
    });
  }
  for (std::thread &thread : threads) thread.join();
}

TEST(Threads, HandlesAndOneShotConversionsAtOnceAreByteExact) {
  const std::vector<job> jobs = make_jobs();
  module();  // load once before the threads start
  const std::string one_shot_input = jobs[1].input;
  const std::string one_shot_expected = [&] {
    std::string out;
    for (const step &s : expect(one_shot_input, REPLACE_CHARS, true).steps) out += s.out;
    return out;
  }();

  constexpr int thread_count = 16;
  std::atomic<int> mismatches{0};
  run_together(thread_count, [&](int t) {
    for (int round = 0; round < 30; ++round) {
      for (size_t k = 0; k < jobs.size(); ++k) {
        const job &j = jobs[(k + static_cast<size_t>(t)) % jobs.size()];
        // With restoration on, a call boundary inside a failed candidate
        // may change the result, so those jobs come whole (the room still
        // varies).
        const size_t piece =
            (j.flags & (RESTORE_IL | RESTORE_NI))
                ? j.input.size()
                : 1 + static_cast<size_t>((t * 7 + round * 3 + static_cast<int>(k)) % 29);
        const size_t room = 24 + static_cast<size_t>((t * 5 + round) % 17);
        const std::string got = convert_in_pieces(j, piece, room);
        if (got != j.expected && mismatches++ == 0)
          ADD_FAILURE() << "flags " << j.flags << " piece " << piece << " room " << room
                        << ": got [" << hex(got) << "]\nwant [" << hex(j.expected) << "]";
        if (convert_one_shot(one_shot_input, 2) != one_shot_expected) ++mismatches;
      }
    }
  });
  EXPECT_EQ(mismatches.load(), 0);
}

// The same through the host layer, which loads the module for each handle
// and unloads it when the handle closes: opening, converting and closing
// from many threads at once, and one-shot conversions by code name.
TEST(Threads, HostLayerHandlesAtOnceAreByteExact) {
  namespace host = big5p::host;
  const std::vector<job> jobs = make_jobs();
  constexpr int thread_count = 12;
  std::atomic<int> mismatches{0};
  run_together(thread_count, [&](int t) {
    for (int round = 0; round < 10; ++round) {
      const job &j = jobs[static_cast<size_t>(t + round) % jobs.size()];
      host::handle cd = host::iconv_open_attr("UCS-2BE", "BIG5+", static_cast<int>(j.flags));
      if (cd == host::failed_handle()) {
        ++mismatches;
        continue;
      }
      std::string in = j.input;
      std::vector<char> out(in.size() * 12 + 16);
      char *in_ptr = in.data();
      size_t in_left = in.size();
      char *out_ptr = out.data();
      size_t out_left = out.size();
      host::iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
      host::iconv(cd, nullptr, nullptr, &out_ptr, &out_left);
      host::iconv_close(cd);
      if (std::string(out.data(), out.size() - out_left) != j.expected) ++mismatches;

      std::string one = jobs[1].input;
      std::vector<char> one_out(one.size() * 2);
      size_t one_left = one.size(), one_room = one_out.size();
      host::iconvstr("UCS-2BE", "BIG5+", one.data(), &one_left, one_out.data(), &one_room, 0);
      if (std::string(one_out.data(), one_out.size() - one_room) != jobs[1].expected) ++mismatches;
    }
  });
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
