// The gconv module through iconv_open/iconv/iconv_close in this process
// (GCONV_PATH points at the build's gconv directory): several descriptors at
// once, several threads on one chain, flush and reset, names, and the module
// being unloaded and loaded again by the C library.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

// BIG5+ text with ASCII, a Big5 ideograph, an extension ideograph and two
// codes mapped to U+FFFD, and its UTF-8.
const std::string SAMPLE = "A\xA4\x40\x81\x40\xFE\xFE\xA1\x7F\n";
const std::string SAMPLE_UTF8 = "A\xE4\xB8\x80\xE8\x92\x88\xEF\xBF\xBD\xEF\xBF\xBD\n";
// BIG5+ text that BIG5+ writes back as it is (no code of it reads as U+FFFD
// or as a character with two codes), and its UTF-8.
const std::string WRITABLE = "A\xA4\x40\x81\x40\n";
const std::string WRITABLE_UTF8 = "A\xE4\xB8\x80\xE8\x92\x88\n";

std::string repeat(const std::string &s, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

// Feeds input to cd in pieces of `piece` bytes through an output buffer of
// `room` bytes, keeping an incomplete character for the next piece, then
// flushes. Fails the test on any error.
std::string convert(iconv_t cd, const std::string &input, size_t piece = 1 << 20,
                    size_t room = 4096) {
  std::string out;
  std::vector<char> buf(room);
  std::string pending;
  for (size_t pos = 0; pos < input.size() || !pending.empty();) {
    const size_t take = std::min(piece, input.size() - pos);
    pending += input.substr(pos, take);
    pos += take;
    char *in = pending.data();
    size_t in_left = pending.size();
    for (;;) {
      char *o = buf.data();
      size_t o_left = room;
      const size_t r = iconv(cd, &in, &in_left, &o, &o_left);
      const int error = errno;
      out.append(buf.data(), static_cast<size_t>(o - buf.data()));
      if (r != static_cast<size_t>(-1)) break;
      if (error == EINVAL && pos < input.size()) break;
      EXPECT_EQ(error, E2BIG) << "at input byte " << pos - in_left;
      EXPECT_NE(o, buf.data()) << "no progress";
      if (error != E2BIG || o == buf.data()) return out;
    }
    pending.erase(0, pending.size() - in_left);
    if (pos == input.size() && !pending.empty()) {
      ADD_FAILURE() << "incomplete input left";
      return out;
    }
  }
  char *o = buf.data();
  size_t o_left = room;
  EXPECT_EQ(iconv(cd, nullptr, nullptr, &o, &o_left), 0u);
  out.append(buf.data(), static_cast<size_t>(o - buf.data()));
  return out;
}

std::string convert_fresh(const char *to, const std::string &input) {
  iconv_t cd = iconv_open(to, "BIG5PLUS");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
  std::string out = convert(cd, input);
  iconv_close(cd);
  return out;
}

TEST(GconvNames, BothDirectionsUnderEveryName) {
  for (const char *name : {"BIG5PLUS", "BIG5-PLUS", "big5plus//", "Big5-Plus"}) {
    iconv_t cd = iconv_open("UTF-8", name);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
    EXPECT_EQ(convert(cd, SAMPLE), SAMPLE_UTF8) << name;
    iconv_close(cd);
    cd = iconv_open(name, "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
    EXPECT_EQ(convert(cd, WRITABLE_UTF8), WRITABLE) << name;
    iconv_close(cd);
    // Both steps of ours in one chain.
    cd = iconv_open(name, "BIG5PLUS");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
    EXPECT_EQ(convert(cd, WRITABLE), WRITABLE) << name;
    iconv_close(cd);
  }
}

TEST(GconvDescriptors, ManyAtOnceInterleavedMatchOneGo) {
  const std::string input = repeat(SAMPLE, 3000);
  const std::vector<const char *> targets = {"UTF-8", "UTF-16", "UCS-4",   "WCHAR_T",
                                             "UTF-7", "UTF-8",  "GB18030", "UTF-32BE"};
  std::vector<iconv_t> cds;
  std::vector<std::string> outs(targets.size());
  std::vector<std::string> pending(targets.size());
  for (const char *to : targets) {
    cds.push_back(iconv_open(to, "BIG5PLUS"));
    ASSERT_NE(cds.back(), reinterpret_cast<iconv_t>(-1)) << to;
  }
  // Seven input bytes to each descriptor in turn, through 5 bytes of room.
  for (size_t pos = 0; pos < input.size(); pos += 7) {
    for (size_t i = 0; i < cds.size(); ++i) {
      pending[i] += input.substr(pos, 7);
      char *in = pending[i].data();
      size_t in_left = pending[i].size();
      for (;;) {
        char buf[5];
        char *o = buf;
        size_t o_left = sizeof(buf);
        const size_t r = iconv(cds[i], &in, &in_left, &o, &o_left);
        const int error = errno;
        outs[i].append(buf, static_cast<size_t>(o - buf));
        if (r != static_cast<size_t>(-1) || error == EINVAL) break;
        ASSERT_EQ(error, E2BIG) << targets[i];
        ASSERT_NE(o, buf) << targets[i] << ": a character does not fit";
      }
      pending[i].erase(0, pending[i].size() - in_left);
    }
  }
  for (size_t i = 0; i < cds.size(); ++i) {
    char buf[16];
    char *o = buf;
    size_t o_left = sizeof(buf);
    EXPECT_EQ(iconv(cds[i], nullptr, nullptr, &o, &o_left), 0u);
    outs[i].append(buf, static_cast<size_t>(o - buf));
    iconv_close(cds[i]);
    EXPECT_TRUE(pending[i].empty()) << targets[i];
    EXPECT_EQ(outs[i], convert_fresh(targets[i], input)) << targets[i];
  }
  EXPECT_EQ(outs[0], repeat(SAMPLE_UTF8, 3000));
}

TEST(GconvThreads, ThreadsOnOneChainAndOnOthers) {
  const std::string input = repeat(SAMPLE, 2000);
  const std::string expected_utf8 = repeat(SAMPLE_UTF8, 2000);
  const std::string expected_utf16 = convert_fresh("UTF-16", input);
  std::vector<std::thread> threads;
  // Every fourth thread writes BIG5+ instead.
  const std::string writable_utf8 = repeat(WRITABLE_UTF8, 2000);
  const std::string writable = repeat(WRITABLE, 2000);
  std::vector<int> failures(12, 0);
  for (size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      const bool utf16 = t % 4 == 2;
      const bool writing = t % 4 == 3;
      const char *to = writing ? "BIG5PLUS" : utf16 ? "UTF-16" : "UTF-8";
      const std::string &from_text = writing ? writable_utf8 : input;
      const std::string &expected = writing ? writable : utf16 ? expected_utf16 : expected_utf8;
      for (int round = 0; round < 15; ++round) {
        iconv_t cd = iconv_open(to, writing ? "UTF-8" : "BIG5PLUS");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
          ++failures[t];
          continue;
        }
        if (convert(cd, from_text, 1 + t * 97 + round, 3 + t * 13) != expected) ++failures[t];
        iconv_close(cd);
      }
    });
  }
  for (auto &thread : threads) thread.join();
  for (size_t t = 0; t < failures.size(); ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(GconvFlush, FlushWritesWhatALaterStepHolds) {
  // UTF-7 keeps the last bits of a base64 run until it is flushed; the flush
  // has to pass through our step to reach it.
  iconv_t cd = iconv_open("UTF-7", "BIG5PLUS");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int pass = 0; pass < 2; ++pass) {
    std::string in = "\xA4\x40";
    char *ip = in.data();
    size_t in_left = in.size();
    char buf[32];
    char *o = buf;
    size_t o_left = sizeof(buf);
    ASSERT_EQ(iconv(cd, &ip, &in_left, &o, &o_left), 0u);
    const std::string before_flush(buf, static_cast<size_t>(o - buf));
    EXPECT_EQ(before_flush, std::string("+TgA-").substr(0, before_flush.size()));
    if (pass == 0) {
      ASSERT_EQ(iconv(cd, nullptr, nullptr, &o, &o_left), 0u);
      EXPECT_EQ(std::string(buf, static_cast<size_t>(o - buf)), "+TgA-");
    } else {
      // A reset without output drops the pending bits: the next text
      // starts afresh.
      ASSERT_EQ(iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u);
      EXPECT_EQ(convert(cd, "B"), "B");
    }
  }
  iconv_close(cd);
}

TEST(GconvReset, ResetAfterAnIncompleteCharacterKeepsNothing) {
  iconv_t cd = iconv_open("UTF-8", "BIG5PLUS");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = "A\xA4";
  char *ip = in.data();
  size_t in_left = in.size();
  char buf[16];
  char *o = buf;
  size_t o_left = sizeof(buf);
  EXPECT_EQ(iconv(cd, &ip, &in_left, &o, &o_left), static_cast<size_t>(-1));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(in_left, 1u);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(o - buf)), "A");
  // The lead byte stayed with the caller: after a reset, a lone 0x40 is '@'.
  EXPECT_EQ(iconv(cd, nullptr, nullptr, &o, &o_left), 0u);
  EXPECT_EQ(o, buf + 1);
  EXPECT_EQ(convert(cd, "\x40"), "@");
  iconv_close(cd);
}

TEST(GconvTranslit, ASubstituteThatDoesNotFitLeavesTheRoomAsItWas) {
  struct substitute_case {
    const char *utf8;
    std::string big5p;
  };
  const substitute_case cases[] = {
      {"\xE3\x88\xB2", "(\xA6\xB3)"},  // U+3232, three characters
      {"\xE2\xBC\x80", "\xA4\x40"},    // U+2F00, one of two bytes
  };
  iconv_t cd = iconv_open("BIG5PLUS//TRANSLIT", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (const substitute_case &c : cases) {
    for (size_t room = 0; room <= c.big5p.size(); ++room) {
      std::string in = c.utf8;
      char *ip = in.data();
      size_t in_left = in.size();
      std::string buf(c.big5p.size() + 4, '\x5A');
      char *o = buf.data();
      size_t o_left = room;
      const size_t r = iconv(cd, &ip, &in_left, &o, &o_left);
      if (room < c.big5p.size()) {
        EXPECT_EQ(r, static_cast<size_t>(-1)) << room;
        EXPECT_EQ(errno, E2BIG) << room;
        EXPECT_EQ(buf, std::string(buf.size(), '\x5A')) << "room " << room;
      } else {
        EXPECT_EQ(r, 1u);
        EXPECT_EQ(buf.substr(0, room), c.big5p);
      }
    }
  }
  iconv_close(cd);
}

TEST(GconvLifetime, WorksAgainAfterTheLibraryUnloadedTheModule) {
  // The C library unloads a module some releases after its last user has
  // gone; opening and closing other modules' chains gets it there.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(convert_fresh("UTF-8", SAMPLE), SAMPLE_UTF8);
    for (const char *other : {"ISO-8859-2", "KOI8-R", "CP1252", "UTF-16", "ISO-8859-5", "EUC-KR"}) {
      for (int i = 0; i < 3; ++i) {
        iconv_t cd = iconv_open(other, "UTF-8");
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << other;
        iconv_close(cd);
      }
    }
  }
}

}  // namespace
