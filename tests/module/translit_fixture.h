// Puts a stand-in transliteration module where the test build of the module
// code looks for it, and tells whether it is loaded.
#ifndef TESTS_MODULE_TRANSLIT_FIXTURE_H
#define TESTS_MODULE_TRANSLIT_FIXTURE_H

namespace translit_fixture {

enum class kind {
  none,              // no file at the path
  without_function,  // a shared object without "transliterate"
  with_function,     // a shared object that exports "transliterate"
};

// Replaces whatever is at the path by the chosen fixture (a new file, so a
// module loaded earlier from the old one cannot be mistaken for it).
void place(kind fixture);

// Whether the module at the path is loaded in this process.
bool loaded();

}  // namespace translit_fixture

#endif
