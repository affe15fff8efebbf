// Many threads converting at once through every loaded module, each with
// handles of its own and with one-shot conversions, in pieces and with
// small output room; every result must be byte-exact. Built and run under
// the thread sanitizer in the sanitizer stage of the test script.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "big5p/host.h"
#include "tests/reliability/module_calls.h"
#include "tests/reliability/reference_model.h"
#include "tests/support/piecewise.h"

namespace {

using namespace big5p_reference;
using big5p_test::from_hex;

struct job {
  direction d;
  std::string input;
  uint32_t flags;
  std::string expected;  // the whole output, held text flushed at the end
  std::string one_shot;  // the output of a one-shot conversion with "?"
};

// Plain text, ordinary characters, illegal input and restoration strings in
// the module's input encoding.
std::vector<std::string> texts_of(direction d) {
  if (reads_big5p(d))
    return {
        std::string("Plain ASCII text, line one.\n"),
        from_hex("A440 A4A4 A4E5 A140 8140 8E40 C8FE FEFE"),
        from_hex("41 80 42 A40A 43 FF A4FF 44"),
        std::string("xIL--41yNI--4aIL--4GIIL--414IL-"),
    };
  if (d == direction::utf8_to_big5p)
    return {
        std::string("Plain ASCII text, line one.\n"),
        utf8(0x4E00) + utf8(0x2554) + utf8(0x5341) + utf8(0xE9) + utf8(0xF900) + utf8(0x2F00) +
            utf8(0xFFFD) + utf8(0x1F600) + utf8(0x2F800),
        from_hex("41 C0 80 42 E4 B8 43 ED A0 80 F4 90 80 80 44 FF"),
        std::string("xIL--41yNI--4aIL--4GIIL--414IL-"),
    };
  return {
      ucs2be("Plain ASCII text, line one.\n"),
      from_hex("4E00 2554 5341 00E9 F900 2F00 FFFD 8C48"),
      from_hex("0041 D800 0042 DFFF 0043 FFFE 0044"),
      ucs2be("xIL--41yNI--4aIL--4GIIL--414IL-"),
  };
}

std::vector<job> make_jobs() {
  std::vector<job> jobs;
  for (direction d : EVERY_MODULE) {
    for (const std::string &text : texts_of(d)) {
      std::string input;
      for (int i = 0; i < 40; ++i) input += text;
      for (uint32_t flags :
           {0u, DISCARD, REPLACE_CHARS, REPLACE_HEX | NON_ID_REPLACE_HEX,
            REPLACE_HEX | RESTORE_IL | TRANSLITERATE, DISCARD | RESTORE_IL | RESTORE_NI}) {
        // Inputs that stop at an error are converted up to it; the model's
        // steps end there too.
        jobs.push_back({d, input, flags, full_output(expect(d, input, flags, false)),
                        full_output(expect(d, input, REPLACE_CHARS, true))});
      }
    }
  }
  return jobs;
}

// Converts with a handle of its own, in pieces of piece bytes and with room
// bytes of output space per call, POSIX-style, then flushes.
std::string convert_in_pieces(const job &j, size_t piece, size_t room) {
  const big5p_reliability::handle cd(j.flags, j.d);
  return big5p_test::convert_stream(
             cd.module(), cd.get(), j.input, [piece] { return piece; }, [room] { return room; })
      .output;
}

std::string convert_one_shot(direction d, const std::string &input, int str_flags) {
  std::string in = input;
  std::vector<char> out(input.size() * 3 + 2);
  size_t in_left = in.size(), out_left = out.size();
  big5p_reliability::module_of(d).iconvstr(in.data(), &in_left, out.data(), &out_left, str_flags);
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
  constexpr int thread_count = 16;
  std::atomic<int> mismatches{0};
  run_together(thread_count, [&](int t) {
    for (int round = 0; round < 15; ++round) {
      for (size_t k = 0; k < jobs.size(); ++k) {
        const job &j = jobs[(k + static_cast<size_t>(t)) % jobs.size()];
        const size_t piece =
            1 + static_cast<size_t>((t * 7 + round * 3 + static_cast<int>(k)) % 29);
        const size_t room = 24 + static_cast<size_t>((t * 5 + round) % 17);
        const std::string got = convert_in_pieces(j, piece, room);
        if (got != j.expected && mismatches++ == 0)
          ADD_FAILURE() << "flags " << j.flags << " piece " << piece << " room " << room
                        << ": got [" << hex(got) << "]\nwant [" << hex(j.expected) << "]";
        if (j.flags == 0) {
          const std::string one = convert_one_shot(j.d, j.input, REPLACE_CHARS);
          if (one != j.one_shot && mismatches++ == 0)
            ADD_FAILURE() << "one-shot: got [" << hex(one) << "]\nwant [" << hex(j.one_shot) << "]";
        }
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
      // Threads start spread over the jobs, so that every module is used.
      const job &j =
          jobs[(static_cast<size_t>(t) * jobs.size() / thread_count + static_cast<size_t>(round)) %
               jobs.size()];
      const char *unicode = uses_utf8(j.d) ? "UTF-8" : "UCS-2BE";
      const char *to = reads_big5p(j.d) ? unicode : "BIG5+";
      const char *from = reads_big5p(j.d) ? "BIG5+" : unicode;
      host::handle cd = host::iconv_open_attr(to, from, static_cast<int>(j.flags));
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

      // The plain text of the same module, whose one-shot conversion
      // writes what a handle without flags writes.
      const job &plain = *std::find_if(jobs.begin(), jobs.end(),
                                       [&](const job &p) { return p.d == j.d && p.flags == 0; });
      std::string one = plain.input;
      std::vector<char> one_out(one.size() * 3);
      size_t one_left = one.size(), one_room = one_out.size();
      host::iconvstr(to, from, one.data(), &one_left, one_out.data(), &one_room, 0);
      if (std::string(one_out.data(), one_out.size() - one_room) != plain.expected) ++mismatches;
    }
  });
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
