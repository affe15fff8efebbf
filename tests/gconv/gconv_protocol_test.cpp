// The gconv protocol of BIG5PLUS.so, driven directly the way the C library
// drives a step: a chain of our step and a scripted next step, with the
// pointers mangled as the C library mangles them. This reaches what iconv()
// alone cannot choose: how much the next step takes, the output pointer of
// an error-handling call, a missing skip counter, an unknown mangling.
#include <dlfcn.h>
#include <gconv.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using init_fn = int (*)(__gconv_step *);
using end_fn = void (*)(__gconv_step *);

constexpr uintptr_t GUARD = 0x5a17c0de12345678u;

template <typename Fn>
uintptr_t bits_of(Fn fn) {
  uintptr_t bits = 0;
  std::memcpy(&bits, &fn, sizeof(bits));
  return bits;
}
template <typename Fn>
Fn from_bits(uintptr_t bits) {
  Fn fn;
  std::memcpy(&fn, &bits, sizeof(fn));
  return fn;
}
// rol64(pointer ^ guard, 17), as the C library stores a loaded step's
// functions on x86-64.
template <typename Fn>
Fn mangle(Fn fn, uintptr_t guard = GUARD) {
  const uintptr_t v = bits_of(fn) ^ guard;
  return from_bits<Fn>((v << 17) | (v >> (64 - 17)));
}

// What the scripted next step does with what it is given: pivot characters
// (after BIG5PLUS// -> INTERNAL) or BIG5+ bytes (after INTERNAL -> BIG5PLUS//).
struct next_script {
  size_t take = SIZE_MAX;     // characters it takes per call
  size_t unit = 4;            // bytes per character: 4 for pivot characters, 1 for BIG5+ bytes
  bool counts_taken = false;  // adds one to *irreversible per character it takes
  int status_when_short = __GCONV_FULL_OUTPUT;
  std::vector<uint32_t> received;  // every character (or byte) it took
  int calls = 0;
  int flushes = 0;
  int last_do_flush = -1;
} script;

int scripted_next(__gconv_step *, __gconv_step_data *, const unsigned char **inptrp,
                  const unsigned char *inend, unsigned char **, size_t *irreversible, int do_flush,
                  int) {
  ++script.calls;
  if (do_flush) {
    ++script.flushes;
    script.last_do_flush = do_flush;
    EXPECT_EQ(inptrp, nullptr);
    return __GCONV_OK;
  }
  size_t taken = 0;
  while (*inptrp < inend && taken < script.take) {
    uint32_t c = 0;
    std::memcpy(&c, *inptrp, script.unit);
    script.received.push_back(c);
    *inptrp += script.unit;
    ++taken;
  }
  if (script.counts_taken && irreversible != nullptr) *irreversible += taken;
  return *inptrp == inend ? __GCONV_EMPTY_INPUT : script.status_when_short;
}

class GconvProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *dir = std::getenv("GCONV_PATH");  // the build's gconv directory
    ASSERT_NE(dir, nullptr);
    handle_ = dlopen((std::string(dir) + "/BIG5PLUS.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    gconv_ = from_bits<__gconv_fct>(reinterpret_cast<uintptr_t>(dlsym(handle_, "gconv")));
    init_ = from_bits<init_fn>(reinterpret_cast<uintptr_t>(dlsym(handle_, "gconv_init")));
    end_ = from_bits<end_fn>(reinterpret_cast<uintptr_t>(dlsym(handle_, "gconv_end")));
    ASSERT_TRUE(gconv_ && init_ && end_);

    script = next_script{};
    std::memset(steps_, 0, sizeof(steps_));
    std::memset(data_, 0, sizeof(data_));
    steps_[0].__shlib_handle = reinterpret_cast<__gconv_loaded_object *>(this);
    steps_[0].__from_name = from_;
    steps_[0].__to_name = to_;
    steps_[0].__fct = mangle(gconv_);
    steps_[0].__init_fct = mangle(init_);
    steps_[0].__end_fct = mangle(end_);
    ASSERT_EQ(init_(&steps_[0]), __GCONV_OK);
    steps_[1].__shlib_handle = reinterpret_cast<__gconv_loaded_object *>(this);
    steps_[1].__fct = mangle(&scripted_next);
    steps_[1].__min_needed_to = 1;
    for (auto &d : data_) d.__statep = &d.__state;
    data_[0].__outbuf = pivot_;
    data_[0].__outbufend = pivot_ + sizeof(pivot_);
    data_[1].__flags = __GCONV_IS_LAST;
  }
  void TearDown() override {
    if (end_) end_(&steps_[0]);
    if (handle_) dlclose(handle_);
  }

  // One call of our step on input from `offset`; returns the status.
  int call(const std::string &input, size_t *offset, unsigned char **outbufstart = nullptr,
           bool count_skips = true) {
    size_t *irreversible = count_skips ? &irreversible_ : nullptr;
    const auto *begin = reinterpret_cast<const unsigned char *>(input.data());
    const unsigned char *in = begin + *offset;
    const int status =
        gconv_(&steps_[0], &data_[0], &in, begin + input.size(), outbufstart, irreversible, 0, 0);
    *offset = static_cast<size_t>(in - begin);
    return status;
  }

  // Code points our step wrote to its own buffer (when it is last).
  std::vector<uint32_t> written() const {
    std::vector<uint32_t> out((data_[0].__outbuf - pivot_) / 4);
    if (!out.empty()) std::memcpy(out.data(), pivot_, out.size() * 4);
    return out;
  }

  void *handle_ = nullptr;
  __gconv_fct gconv_ = nullptr;
  init_fn init_ = nullptr;
  end_fn end_ = nullptr;
  char from_[16] = "BIG5PLUS//";
  char to_[16] = "INTERNAL";
  __gconv_step steps_[2];
  __gconv_step_data data_[2];
  alignas(4) unsigned char pivot_[4 * 128];
  size_t irreversible_ = 0;
};

// "A" A440 "B" 8140 FEFE "C": characters at byte offsets 0 1 3 4 6 8.
const std::string TEXT =
    "A\xA4\x40"
    "B\x81\x40\xFE\xFE"
    "C";
const std::vector<uint32_t> TEXT_CHARS = {0x41, 0x4E00, 0x42, 0x8488, 0xFFFD, 0x43};
const size_t TEXT_OFFSETS[] = {0, 1, 3, 4, 6, 8, 9};

TEST_F(GconvProtocol, InitAcceptsOnlyItsOwnDirectionsAndCanRunAgain) {
  EXPECT_EQ(steps_[0].__min_needed_from, 1);
  EXPECT_EQ(steps_[0].__max_needed_from, 2);
  EXPECT_EQ(steps_[0].__min_needed_to, 4);
  EXPECT_EQ(steps_[0].__max_needed_to, 4);
  EXPECT_EQ(steps_[0].__stateful, 0);
  EXPECT_EQ(init_(&steps_[0]), __GCONV_OK);
  __gconv_step back{};
  back.__from_name = const_cast<char *>("INTERNAL");
  back.__to_name = const_cast<char *>("big5plus//");
  ASSERT_EQ(init_(&back), __GCONV_OK);
  EXPECT_EQ(back.__min_needed_from, 4);
  EXPECT_EQ(back.__max_needed_from, 4);
  EXPECT_EQ(back.__min_needed_to, 1);
  EXPECT_EQ(back.__max_needed_to, 2);
  const char *pairs[][2] = {
      {"BIG5//", "INTERNAL"}, {"INTERNAL", "BIG5//"}, {"BIG5PLUS//", "UTF-8//"}};
  for (auto &pair : pairs) {
    __gconv_step other{};
    other.__from_name = const_cast<char *>(pair[0]);
    other.__to_name = const_cast<char *>(pair[1]);
    EXPECT_EQ(init_(&other), __GCONV_NOCONV) << pair[0] << " -> " << pair[1];
  }
}

TEST_F(GconvProtocol, AsTheLastStepItFillsTheCallersBuffer) {
  data_[0].__flags = __GCONV_IS_LAST;
  struct {
    std::string input;
    size_t room;
    int status;
    size_t stop;
    std::vector<uint32_t> chars;
  } cases[] = {
      {TEXT, 64, __GCONV_EMPTY_INPUT, 9, TEXT_CHARS},
      {TEXT, 3, __GCONV_FULL_OUTPUT, 0, {}},
      {TEXT, 11, __GCONV_FULL_OUTPUT, 3, {0x41, 0x4E00}},
      {"A\xA4", 64, __GCONV_INCOMPLETE_INPUT, 1, {0x41}},
      {"A\xA4\x0A"
       "B",
       64,
       __GCONV_ILLEGAL_INPUT,
       1,
       {0x41}},
      {"AB\xFF", 64, __GCONV_ILLEGAL_INPUT, 2, {0x41, 0x42}},
  };
  for (const auto &c : cases) {
    data_[0].__outbuf = pivot_;
    data_[0].__outbufend = pivot_ + c.room;
    size_t offset = 0;
    EXPECT_EQ(call(c.input, &offset), c.status) << c.input;
    EXPECT_EQ(offset, c.stop) << c.input;
    EXPECT_EQ(written(), c.chars) << c.input;
  }
  EXPECT_EQ(script.calls, 0);
}

TEST_F(GconvProtocol, IgnoringSkipsOnlyWhenTheCallerCountsSkips) {
  data_[0].__flags = __GCONV_IS_LAST | __GCONV_IGNORE_ERRORS;
  const std::string input =
      "A\xFF\xA4\x0A"
      "B\x80";
  size_t offset = 0;
  EXPECT_EQ(call(input, &offset, nullptr, false), __GCONV_ILLEGAL_INPUT);
  EXPECT_EQ(offset, 1u);
  EXPECT_EQ(written(), std::vector<uint32_t>{0x41});

  data_[0].__outbuf = pivot_;
  offset = 0;
  EXPECT_EQ(call(input, &offset), __GCONV_ILLEGAL_INPUT);
  EXPECT_EQ(offset, input.size());
  EXPECT_EQ(written(), (std::vector<uint32_t>{0x41, 0x42}));
  EXPECT_GT(irreversible_, 0u);

  // Skipped input followed by a full buffer reports the full buffer, and
  // nothing is skipped once the buffer is full.
  data_[0].__outbuf = pivot_;
  data_[0].__outbufend = pivot_ + 4;
  offset = 0;
  EXPECT_EQ(call("\xFF"
                 "AB\xFF",
                 &offset),
            __GCONV_FULL_OUTPUT);
  EXPECT_EQ(offset, 2u);
}

TEST_F(GconvProtocol, WithOutbufstartItWritesThereAndCallsNoOtherStep) {
  unsigned char area[64];
  unsigned char *start = area + 1;
  data_[0].__outbufend = area + sizeof(area);
  size_t offset = 0;
  EXPECT_EQ(call(TEXT, &offset, &start), __GCONV_EMPTY_INPUT);
  EXPECT_EQ(start, area + 1 + 4 * TEXT_CHARS.size());
  uint32_t second;
  std::memcpy(&second, area + 1 + 4, 4);
  EXPECT_EQ(second, 0x4E00u);
  EXPECT_EQ(script.calls, 0);
  EXPECT_EQ(data_[0].__outbuf, pivot_);
}

TEST_F(GconvProtocol, WhenTheNextStepTakesPartTheInputIsWoundBackToMatch) {
  // Whatever the next step takes per call, calling again from where our
  // input pointer was left hands it every character exactly once.
  for (const int short_status : {__GCONV_FULL_OUTPUT, __GCONV_ILLEGAL_INPUT}) {
    for (size_t take = 0; take <= TEXT_CHARS.size(); ++take) {
      script = next_script{};
      script.take = take;
      script.status_when_short = short_status;
      size_t offset = 0;
      const int status = call(TEXT, &offset);
      const size_t taken = std::min(take, TEXT_CHARS.size());
      EXPECT_EQ(offset, TEXT_OFFSETS[taken]) << "take " << take;
      EXPECT_EQ(status, taken == TEXT_CHARS.size() ? __GCONV_EMPTY_INPUT : short_status);
      EXPECT_EQ(script.received,
                std::vector<uint32_t>(TEXT_CHARS.begin(), TEXT_CHARS.begin() + taken));
    }
  }
  script = next_script{};
  script.take = 1;
  size_t offset = 0;
  for (int i = 0; i < 20 && offset < TEXT.size(); ++i) call(TEXT, &offset);
  EXPECT_EQ(script.received, TEXT_CHARS);
}

TEST_F(GconvProtocol, WindingBackOverDiscardedInputLosesNothing) {
  data_[0].__flags = __GCONV_IGNORE_ERRORS;
  data_[1].__flags = __GCONV_IS_LAST | __GCONV_IGNORE_ERRORS;
  const std::string input =
      "\xFF"
      "A\xA4\x0A\xA4\x40\x80\x80"
      "B\xA4\xFF";
  const std::vector<uint32_t> kept = {0x41, 0x4E00, 0x42};
  for (size_t take = 1; take <= 3; ++take) {
    script = next_script{};
    script.take = take;
    size_t offset = 0;
    int status = 0;
    for (int i = 0; i < 20 && offset < input.size(); ++i) status = call(input, &offset);
    EXPECT_EQ(script.received, kept) << "take " << take;
    EXPECT_EQ(offset, input.size());
    // The last call skipped the final sequence and ran out of input.
    EXPECT_EQ(status, __GCONV_ILLEGAL_INPUT);
  }
}

// The two directions of the step, for tests of what a call reports: one
// character each that converts and one that cannot, as the step reads them.
struct step_direction {
  const char *from, *to;
  std::string good, bad;
  size_t unit;      // bytes per character of the step's output
  uint32_t output;  // what `good` becomes
};
std::string pivot_chars(uint32_t c) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &c, 4);
  return s;
}
const step_direction DIRECTIONS[] = {
    {"BIG5PLUS//", "INTERNAL", "A", "\x80", 4, 0x41},
    {"INTERNAL", "BIG5PLUS//", pivot_chars(0x41), pivot_chars(0x1F600), 1, 0x41},
};
constexpr size_t GOOD_COUNT = 100;

// GOOD_COUNT good characters with a bad one before each index in bad_at
// (GOOD_COUNT: at the end).
std::string with_bad(const step_direction &d, const std::vector<size_t> &bad_at) {
  std::string input;
  for (size_t i = 0; i <= GOOD_COUNT; ++i) {
    for (const size_t b : bad_at)
      if (b == i) input += d.bad;
    if (i < GOOD_COUNT) input += d.good;
  }
  return input;
}

// When the next step is the last, a round converts only what the next
// step's output room can take (and one character more), so the smaller that
// room, the more rounds a call runs in. A next step that takes everything it
// is given must see the same outcome whatever the room: every good
// character once, the input used up, and skipped input reported, once per
// call, as __GCONV_ILLEGAL_INPUT, whichever round skipped it. Only the last
// step counts: ours drops its skip count when it is not last, as the C
// library's own steps do.
TEST_F(GconvProtocol, SkippedInputIsReportedByTheCallWhateverRoundsTheNextStepsRoomCuts) {
  const std::vector<size_t> placements[] = {
      {0}, {GOOD_COUNT / 2}, {GOOD_COUNT}, {0, 0, 0}, {0, GOOD_COUNT}};
  const size_t rooms[] = {0, 1, 7, 8, 9, 33, GOOD_COUNT - 1, GOOD_COUNT, GOOD_COUNT + 1, 1000};
  alignas(4) static unsigned char ours[4 * 4 * GOOD_COUNT];  // a whole call in one round
  static unsigned char room_area[1000];
  for (const auto &d : DIRECTIONS) {
    std::strcpy(from_, d.from);
    std::strcpy(to_, d.to);
    ASSERT_EQ(init_(&steps_[0]), __GCONV_OK);
    for (const auto &bad_at : placements) {
      const std::string input = with_bad(d, bad_at);
      for (const size_t room : rooms) {
        SCOPED_TRACE(std::string(d.from) + " bad " + std::to_string(bad_at.size()) + " from " +
                     std::to_string(bad_at[0]) + ", room " + std::to_string(room));
        script = next_script{};
        script.unit = d.unit;
        script.counts_taken = true;
        data_[0].__flags = __GCONV_IGNORE_ERRORS;
        data_[0].__outbuf = ours;
        data_[0].__outbufend = ours + sizeof(ours);
        data_[1].__flags = __GCONV_IS_LAST | __GCONV_IGNORE_ERRORS;
        data_[1].__outbuf = room_area;
        data_[1].__outbufend = room_area + room;
        irreversible_ = 0;
        size_t offset = 0;
        EXPECT_EQ(call(input, &offset), __GCONV_ILLEGAL_INPUT);
        EXPECT_EQ(offset, input.size());
        EXPECT_EQ(script.received, std::vector<uint32_t>(GOOD_COUNT, d.output));
        EXPECT_EQ(irreversible_, GOOD_COUNT);  // the next step's count alone
      }
    }
  }
}

// As the last step, a caller that empties its buffer and calls again, as
// iconv() does, gets every good character once and a count of one per
// skipped character, whatever its room; the call that skips the final
// character reports it.
TEST_F(GconvProtocol, AsTheLastStepEachSkipIsCountedOnceWhateverTheRoom) {
  const std::vector<size_t> placements[] = {
      {GOOD_COUNT}, {0, GOOD_COUNT}, {0, 1, GOOD_COUNT / 2, GOOD_COUNT}};
  for (const auto &d : DIRECTIONS) {
    std::strcpy(from_, d.from);
    std::strcpy(to_, d.to);
    ASSERT_EQ(init_(&steps_[0]), __GCONV_OK);
    for (const auto &bad_at : placements) {
      const std::string input = with_bad(d, bad_at);
      for (const size_t chars : {1, 2, 3, 10, 99, 100, 101}) {
        const size_t room = chars * d.unit;
        SCOPED_TRACE(std::string(d.from) + " bad " + std::to_string(bad_at.size()) + ", room " +
                     std::to_string(room));
        data_[0].__flags = __GCONV_IS_LAST | __GCONV_IGNORE_ERRORS;
        irreversible_ = 0;
        std::vector<uint32_t> output;
        size_t offset = 0;
        int status = -1;
        for (int calls = 0; offset < input.size() && calls < 1000; ++calls) {
          data_[0].__outbuf = pivot_;
          data_[0].__outbufend = pivot_ + room;
          status = call(input, &offset);
          ASSERT_TRUE(status == __GCONV_FULL_OUTPUT || status == __GCONV_ILLEGAL_INPUT ||
                      status == __GCONV_EMPTY_INPUT)
              << status;
          for (const unsigned char *p = pivot_; p < data_[0].__outbuf; p += d.unit) {
            uint32_t c = 0;
            std::memcpy(&c, p, d.unit);
            output.push_back(c);
          }
        }
        EXPECT_EQ(status, __GCONV_ILLEGAL_INPUT);
        EXPECT_EQ(offset, input.size());
        EXPECT_EQ(output, std::vector<uint32_t>(GOOD_COUNT, d.output));
        EXPECT_EQ(irreversible_, bad_at.size());
      }
    }
  }
}

TEST_F(GconvProtocol, AFlushClearsTheStateAndFlushesTheNextStep) {
  std::memset(&data_[0].__state, 0x5A, sizeof(data_[0].__state));
  for (const int do_flush : {1, 2}) {
    EXPECT_EQ(gconv_(&steps_[0], &data_[0], nullptr, nullptr, nullptr, &irreversible_, do_flush, 0),
              __GCONV_OK);
    EXPECT_EQ(script.last_do_flush, do_flush);
  }
  EXPECT_EQ(script.flushes, 2);
  const __mbstate_t zero{};
  EXPECT_EQ(std::memcmp(&data_[0].__state, &zero, sizeof(zero)), 0);
}

TEST_F(GconvProtocol, BuiltinAndUnmangledNextStepsAreCalledAsTheyAre) {
  steps_[1].__shlib_handle = nullptr;  // a builtin step
  steps_[1].__fct = &scripted_next;
  size_t offset = 0;
  EXPECT_EQ(call(TEXT, &offset), __GCONV_EMPTY_INPUT);
  EXPECT_EQ(script.received, TEXT_CHARS);

  // A library that does not mangle at all: our own pointer is stored plain.
  script = next_script{};
  steps_[0].__fct = gconv_;
  steps_[1].__shlib_handle = reinterpret_cast<__gconv_loaded_object *>(this);
  offset = 0;
  EXPECT_EQ(call(TEXT, &offset), __GCONV_EMPTY_INPUT);
  EXPECT_EQ(script.received, TEXT_CHARS);
}

TEST_F(GconvProtocol, AnUnknownManglingFailsTheCallInsteadOfJumpingAnywhere) {
  // Our two stored pointers disagree on the guard, and the next step names
  // no file: the next step's function cannot be known.
  steps_[0].__init_fct = mangle(init_, GUARD ^ 0x1000);
  size_t offset = 0;
  EXPECT_EQ(call(TEXT, &offset), __GCONV_ILLEGAL_DESCRIPTOR);
  EXPECT_EQ(script.calls, 0);
  EXPECT_EQ(gconv_(&steps_[0], &data_[0], nullptr, nullptr, nullptr, &irreversible_, 1, 0),
            __GCONV_ILLEGAL_DESCRIPTOR);
}

TEST_F(GconvProtocol, AnUnknownManglingFallsBackToTheNextStepsFile) {
  // A real module of the system as the next step, found through its file
  // name because the guard cannot be trusted.
  const char *path = "/usr/lib/x86_64-linux-gnu/gconv/ISO8859-1.so";
  void *latin1 = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (latin1 == nullptr) GTEST_SKIP() << "no " << path;
  auto latin1_init = from_bits<init_fn>(reinterpret_cast<uintptr_t>(dlsym(latin1, "gconv_init")));
  auto latin1_gconv = from_bits<__gconv_fct>(reinterpret_cast<uintptr_t>(dlsym(latin1, "gconv")));
  ASSERT_TRUE(latin1_init && latin1_gconv);
  char from[] = "INTERNAL";
  char to[] = "ISO-8859-1//";
  steps_[1].__from_name = from;
  steps_[1].__to_name = to;
  steps_[1].__modname = path;
  steps_[1].__fct = mangle(latin1_gconv, GUARD ^ 0x2000);
  ASSERT_EQ(latin1_init(&steps_[1]), __GCONV_OK);
  steps_[0].__init_fct = mangle(init_, GUARD ^ 0x1000);

  unsigned char out[16];
  data_[1].__outbuf = out;
  data_[1].__outbufend = out + sizeof(out);
  size_t offset = 0;
  EXPECT_EQ(call("AB\xA4\x40", &offset), __GCONV_ILLEGAL_INPUT);  // U+4E00 is not Latin-1
  EXPECT_EQ(offset, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), data_[1].__outbuf - out), "AB");
  dlclose(latin1);
}

// The step INTERNAL -> BIG5PLUS//, last in its chain, writing the caller's
// buffer.
class GconvReverseProtocol : public GconvProtocol {
 protected:
  void SetUp() override {
    GconvProtocol::SetUp();
    if (HasFatalFailure()) return;
    std::strcpy(from_, "INTERNAL");
    std::strcpy(to_, "BIG5PLUS//");
    ASSERT_EQ(init_(&steps_[0]), __GCONV_OK);
    data_[0].__flags = __GCONV_IS_LAST;
  }

  // Converts the code points, laid out at an odd address as a caller's
  // buffer may be, into `room` bytes. Returns the status; *stop is the index
  // of the character the input pointer was left at.
  int convert(const std::vector<uint32_t> &chars, size_t room, int flags, size_t *stop,
              std::string *out, bool count = true, size_t extra_bytes = 0) {
    std::vector<unsigned char> area(1 + 4 * chars.size() + extra_bytes, 0x41);
    unsigned char *const begin = area.data() + 1;
    for (size_t i = 0; i < chars.size(); ++i) std::memcpy(begin + 4 * i, &chars[i], 4);
    unsigned char buf[64];
    data_[0].__flags = __GCONV_IS_LAST | flags;
    data_[0].__outbuf = buf;
    data_[0].__outbufend = buf + room;
    const unsigned char *in = begin;
    const int status = gconv_(&steps_[0], &data_[0], &in, area.data() + area.size(), nullptr,
                              count ? &irreversible_ : nullptr, 0, 0);
    *stop = static_cast<size_t>(in - begin);
    out->assign(reinterpret_cast<char *>(buf), static_cast<size_t>(data_[0].__outbuf - buf));
    return status;
  }
};

TEST_F(GconvReverseProtocol, UnwritableCharactersStopOrAreSkippedOrSubstituted) {
  constexpr int IGNORE = __GCONV_IGNORE_ERRORS;
  constexpr int TRANSLIT = __GCONV_TRANSLIT;
  // U+1F600 is beyond the BMP; U+FFFD and a lone surrogate have no code;
  // U+2F00, U+F900, U+00A0 and U+2126 have substitutes BIG5+ can write.
  const std::vector<uint32_t> text = {0x41, 0x4E00, 0x1F600, 0x42};
  const std::vector<uint32_t> substituted = {0x2F00, 0xF900, 0xA0,     0x2126,
                                             0xFFFD, 0xD800, 0x110000, 0x0};
  struct {
    std::vector<uint32_t> chars;
    size_t room;
    int flags;
    bool count;
    int status;
    size_t stop;  // in characters
    std::string out;
    size_t irreversible;
  } cases[] = {
      {text, 64, 0, true, __GCONV_ILLEGAL_INPUT, 2, "A\xA4\x40", 0},
      {text, 64, IGNORE, true, __GCONV_ILLEGAL_INPUT, 4,
       "A\xA4\x40"
       "B",
       1},
      {text, 64, TRANSLIT, true, __GCONV_EMPTY_INPUT, 4, "A\xA4\x40?B", 1},
      {text, 64, TRANSLIT | IGNORE, true, __GCONV_EMPTY_INPUT, 4, "A\xA4\x40?B", 1},
      // Without a counter nothing may be skipped or substituted.
      {text, 64, IGNORE | TRANSLIT, false, __GCONV_ILLEGAL_INPUT, 2, "A\xA4\x40", 0},
      {substituted, 64, TRANSLIT, true, __GCONV_EMPTY_INPUT, 8,
       std::string("\xA4\x40\xB0\x5A \xA3\x5B???\0", 11), 7},
      // A substitute is written whole or not at all; skipped input followed
      // by a full buffer reports the full buffer.
      {{0x41, 0x2F00}, 2, TRANSLIT, true, __GCONV_FULL_OUTPUT, 1, "A", 0},
      {{0x41, 0x1F600, 0x4E00}, 2, IGNORE, true, __GCONV_FULL_OUTPUT, 2, "A", 1},
      {{0x1F600, 0x41}, 1, TRANSLIT, true, __GCONV_FULL_OUTPUT, 1, "?", 1},
  };
  for (const auto &c : cases) {
    irreversible_ = 0;
    size_t stop = 0;
    std::string out;
    EXPECT_EQ(convert(c.chars, c.room, c.flags, &stop, &out, c.count), c.status)
        << "flags " << c.flags << " room " << c.room;
    EXPECT_EQ(stop, 4 * c.stop) << "flags " << c.flags << " room " << c.room;
    EXPECT_EQ(out, c.out) << "flags " << c.flags << " room " << c.room;
    EXPECT_EQ(irreversible_, c.irreversible) << "flags " << c.flags << " room " << c.room;
  }
}

TEST_F(GconvReverseProtocol, APartialPivotCharacterIsIncompleteInput) {
  for (size_t extra = 1; extra < 4; ++extra) {
    size_t stop = 0;
    std::string out;
    EXPECT_EQ(convert({0x41, 0x4E00}, 64, 0, &stop, &out, true, extra), __GCONV_INCOMPLETE_INPUT);
    EXPECT_EQ(stop, 8u);
    EXPECT_EQ(out, "A\xA4\x40");
  }
}

}  // namespace
