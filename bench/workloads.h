// The inputs of the benchmark, all in BIG5 (and BIG5+) bytes.
#ifndef BENCH_WORKLOADS_H
#define BENCH_WORKLOADS_H

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct workloads {
  std::string source;                // where the text came from
  std::vector<std::string> strings;  // the short strings, one per message
  std::string text;                  // the strings joined, repeated to size
  std::string text_with_extensions;  // text with BIG5+ extension ideographs
  std::string ascii;                 // pure ASCII text of the same size
  std::string illegal;               // text with an illegal sequence every few characters
  size_t extension_chars = 0;        // ideographs substituted into text_with_extensions
  size_t illegal_sequences = 0;      // illegal sequences in illegal
};

// Builds the workloads from the catalogues in catalog_dir, or from a
// generated text when they cannot be read (the reason goes to *note). The
// large buffers are repeated up to at least min_bytes.
workloads build_workloads(const std::string &catalog_dir, size_t min_bytes, std::string *note);

}  // namespace bench

#endif
