// The optional transliteration module: a handle opens and converts the same
// whether the module is missing, lacks the function or provides it. The
// module is looked up once per process: later handles record what the first
// look-up found, share its reference, and a module that was found stays
// loaded until the code that holds it is unloaded.
//
// The look-up is per process, so every case runs in a process of its own
// (a death test that re-runs this program and must exit with status 0).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "tests/module/translit_fixture.h"
#include "tests/support/conversion.h"

namespace {

using big5p_test::convert;
using big5p_test::from_hex;
using big5p_test::to_hex;
using translit_fixture::kind;

class TranslitModule : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void TearDown() override { translit_fixture::place(kind::none); }
};

// Collects what a child process found wrong; the child exits with status 1
// and the messages on standard error when there is any.
struct findings {
  std::ostringstream text;
  bool any = false;
  void check(bool ok, const char *what) {
    if (ok) return;
    any = true;
    text << what << "\n";
  }
  [[noreturn]] void exit() {
    std::fputs(text.str().c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(any ? 1 : 0);
  }
};

#define IN_OWN_PROCESS(body) EXPECT_EXIT(body, testing::ExitedWithCode(0), "")

bool records_transliterate(const generic_iconv_state *st) {
  if (st->translit_handle == nullptr || st->translit_func == nullptr) return false;
  void *symbol = dlsym(st->translit_handle, "transliterate");
  return std::memcmp(&symbol, &st->translit_func, sizeof(symbol)) == 0;
}

void open_convert_close(kind fixture, findings &f) {
  const bool loaded = fixture != kind::none;
  const bool function = fixture == kind::with_function;
  // Two handles, the second opened after the first is closed: both record
  // the one look-up's result, and the module stays loaded in between.
  for (int handle = 0; handle < 2; ++handle) {
    errno = 0;
    auto *st = static_cast<generic_iconv_state *>(_icv_open());
    f.check(st != generic_iconv_failed_handle(), "open failed");
    if (st == generic_iconv_failed_handle()) return;
    f.check(errno == 0, "open changed errno");
    f.check((st->translit_handle != nullptr) == loaded, "translit_handle");
    f.check((st->translit_func != nullptr) == function, "translit_func");
    if (function) f.check(records_transliterate(st), "translit_func is not transliterate");
    f.check(translit_fixture::loaded() == loaded, "loaded while open");

    const auto good = convert(st, from_hex("41 A4 40 81 40 FE FE 0A"), 64);
    f.check(good.result == 0 && to_hex(good.written) == "00 41 4E 00 84 88 FF FD 00 0A",
            "conversion");
    const auto bad = convert(st, from_hex("41 80 42"), 64);
    f.check(bad.error == EILSEQ && to_hex(bad.written) == "00 41" && bad.consumed == 1u,
            "illegal input");

    errno = 0;
    _icv_close(st);
    f.check(errno == 0, "close changed errno");
    f.check(translit_fixture::loaded() == loaded, "loaded after close");
  }
}

TEST_F(TranslitModule, IsOptionalAndLookedUpOnce) {
  for (kind fixture : {kind::none, kind::without_function, kind::with_function}) {
    SCOPED_TRACE(static_cast<int>(fixture));
    translit_fixture::place(fixture);
    IN_OWN_PROCESS({
      findings f;
      open_convert_close(fixture, f);
      f.exit();
    });
  }
}

// Absence is remembered: a module that appears after the first look-up is
// not loaded by later handles.
TEST_F(TranslitModule, AbsenceIsRemembered) {
  translit_fixture::place(kind::none);
  IN_OWN_PROCESS({
    findings f;
    _icv_close(_icv_open());
    translit_fixture::place(kind::with_function);
    auto *st = static_cast<generic_iconv_state *>(_icv_open());
    f.check(st->translit_handle == nullptr && st->translit_func == nullptr, "found it later");
    f.check(!translit_fixture::loaded(), "loaded later");
    _icv_close(st);
    f.exit();
  });
}

// The module code loaded as a shared object (built to look at the fixture's
// path) keeps the module it found until it is unloaded itself.
TEST_F(TranslitModule, ReleasedWhenTheModuleCodeIsUnloaded) {
  translit_fixture::place(kind::with_function);
  IN_OWN_PROCESS({
    findings f;
    void *code = dlopen(TRANSLIT_MODULE_SO, RTLD_NOW | RTLD_LOCAL);
    f.check(code != nullptr, "cannot load the module");
    if (code == nullptr) f.exit();
    void *open_symbol = dlsym(code, "_icv_open");
    void *close_symbol = dlsym(code, "_icv_close");
    void *(*open)(void) = nullptr;
    void (*close)(void *) = nullptr;
    std::memcpy(&open, &open_symbol, sizeof(open_symbol));
    std::memcpy(&close, &close_symbol, sizeof(close_symbol));
    f.check(!translit_fixture::loaded(), "loaded before the first open");
    close(open());
    close(open());
    f.check(translit_fixture::loaded(), "not kept after close");
    dlclose(code);
    f.check(!translit_fixture::loaded(), "kept after the module was unloaded");
    f.exit();
  });
}

// Many threads open and close handles at once while the first look-up is
// under way; every handle records the function (run under the thread
// sanitizer in the sanitizer stage).
TEST_F(TranslitModule, ThreadsOpeningAtOnceShareOneLookUp) {
  translit_fixture::place(kind::with_function);
  IN_OWN_PROCESS({
    findings f;
    constexpr int THREADS = 8;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
      threads.emplace_back([&] {
        ready.fetch_add(1);
        while (ready.load() < THREADS) {
        }
        for (int i = 0; i < 50; ++i) {
          auto *st = static_cast<generic_iconv_state *>(_icv_open());
          if (st == generic_iconv_failed_handle() || !records_transliterate(st)) wrong.fetch_add(1);
          if (st != generic_iconv_failed_handle()) _icv_close(st);
        }
      });
    for (auto &thread : threads) thread.join();
    f.check(wrong.load() == 0, "a handle without the function");
    f.check(translit_fixture::loaded(), "not loaded");
    f.exit();
  });
}

}  // namespace
