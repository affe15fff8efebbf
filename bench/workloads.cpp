#include "bench/workloads.h"

#include <cstdint>

#include "bench/catalog_text.h"

namespace bench {
namespace {

// A small deterministic generator, so that every run sees the same input.
struct lcg {
  uint64_t state;
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
};

bool is_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Lines of Big5 ideographs (the frequent-character block 0xA440-0xC67E) with
// ASCII punctuation and words in between, shaped like message texts.
std::vector<std::string> generated_strings() {
  lcg rng{12345};
  std::vector<std::string> strings;
  for (int line = 0; line < 20000; ++line) {
    std::string s;
    const unsigned chars = 4 + rng.next() % 40;
    for (unsigned i = 0; i < chars; ++i) {
      if (rng.next() % 8 == 0) {
        static const char *const words[] = {" %s", ": ", "file", " ", "(", ")", "\n"};
        s += words[rng.next() % 7];
        continue;
      }
      const unsigned code = 0xA440 + rng.next() % (0xC67E - 0xA440);
      const unsigned char trail = code & 0xFF;
      if (!((trail >= 0x40 && trail <= 0x7E) || trail >= 0xA1) || trail == 0xFF) continue;
      s += static_cast<char>(code >> 8);
      s += static_cast<char>(trail);
    }
    strings.push_back(s);
  }
  return strings;
}

std::string join_to_size(const std::vector<std::string> &parts, size_t min_bytes) {
  std::string once;
  for (const auto &p : parts) {
    once += p;
    once += '\n';
  }
  std::string out;
  if (once.empty()) return out;
  while (out.size() < min_bytes) out += once;
  return out;
}

// One extension ideograph code, cycling through the extension regions of the
// BIG5+ table: leads 0x81-0x83 and 0x8E-0xA0 with trails 0x40-0x7E and
// 0x80-0xFE, and leads 0x84-0x8D and 0xA1-0xFE with trails 0x80-0xA0.
void extension_code(uint32_t n, unsigned char *lead, unsigned char *trail) {
  static const unsigned char leads_a[] = {0x81, 0x82, 0x83, 0x8E, 0x8F, 0x90, 0x95, 0x9A, 0xA0};
  if (n % 2 == 0) {
    *lead = leads_a[(n / 2) % sizeof leads_a];
    const unsigned t = (n / 18) % (0x3F + 0x7D);  // 0x40-0x7E, then 0x80-0xFC
    *trail = static_cast<unsigned char>(t < 0x3F ? 0x40 + t : 0x80 + (t - 0x3F));
  } else {
    *lead = static_cast<unsigned char>(0xA4 + (n / 2) % 0x50);
    *trail = static_cast<unsigned char>(0x80 + (n / 2) % 0x21);
  }
}

// Every tenth double-byte character becomes an extension ideograph.
std::string with_extensions(const std::string &text, size_t *count) {
  std::string out = text;
  size_t pairs = 0;
  for (size_t i = 0; i + 1 < out.size();) {
    if (!is_lead(static_cast<unsigned char>(out[i]))) {
      ++i;
      continue;
    }
    if (++pairs % 10 == 0) {
      unsigned char lead, trail;
      extension_code(static_cast<uint32_t>(*count), &lead, &trail);
      out[i] = static_cast<char>(lead);
      out[i + 1] = static_cast<char>(trail);
      ++*count;
    }
    i += 2;
  }
  return out;
}

// After every eighth character one illegal sequence: a lone 0x80, a lone
// 0xFF, or a lead byte followed by a line feed (a two-byte sequence).
std::string with_illegal(const std::string &text, size_t *count) {
  static const char *const sequences[] = {"\x80", "\xFF", "\xA4\n"};
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t len = is_lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    out.append(text, i, len);
    i += len;
    if (++chars % 8 == 0) {
      out += sequences[*count % 3];
      ++*count;
    }
  }
  return out;
}

std::vector<std::string> generated_ascii() {
  lcg rng{777};
  static const char *const words[] = {"cannot", "open", "file", "%s",        "the", "option",
                                      "is",     "not",  "a",    "directory", "\n",  "--help"};
  std::vector<std::string> lines;
  for (int line = 0; line < 20000; ++line) {
    std::string s;
    for (unsigned w = 0, n = 3 + rng.next() % 10; w < n; ++w) {
      s += words[rng.next() % 12];
      s += ' ';
    }
    lines.push_back(s);
  }
  return lines;
}

}  // namespace

workloads build_workloads(const std::string &catalog_dir, size_t min_bytes, std::string *note) {
  workloads w;
  catalog_text text;
  std::string why;
  std::vector<std::string> ascii_lines;
  if (read_catalogs(catalog_dir, &text, &why)) {
    w.source = std::to_string(text.catalogs) + " zh_TW message catalogues (" +
               std::to_string(text.translations.size()) + " translations in BIG5, " +
               std::to_string(text.dropped) + " dropped as not convertible)";
    w.strings = std::move(text.translations);
    ascii_lines = std::move(text.originals);
  } else {
    *note = why + "; using a generated text";
    w.source = "generated text (" + why + ")";
    w.strings = generated_strings();
  }
  if (ascii_lines.empty()) ascii_lines = generated_ascii();
  w.text = join_to_size(w.strings, min_bytes);
  w.text_with_extensions = with_extensions(w.text, &w.extension_chars);
  w.ascii = join_to_size(ascii_lines, min_bytes);
  w.illegal = with_illegal(w.text, &w.illegal_sequences);
  return w;
}

}  // namespace bench
