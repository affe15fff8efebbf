// The BIG5+ table lookups alone, in both directions, against the other ways
// of doing them, on the codes and code points of the benchmark's real text
// (with the BIG5+ extension ideographs substituted in): the forward lookup
// through the dense table, a row grid with a key compare, and a binary
// search; the reverse lookup through the page index, a direct index over the
// basic plane, and a binary search of the reverse rows. Prints nanoseconds
// per lookup; never run by the tests.
//
// usage: big5p_lookup_bench [--catalogs DIR] [--repetitions N] [--min-sample-ms N]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/report.h"
#include "bench/timing.h"
#include "bench/workloads.h"
#include "encodings/BIG5+_ops.h"
#include "encodings/big5p_unicode_tab.h"
#include "encodings/unicode_big5p_tab.h"

namespace {

// The codes of every two-byte character of text, in order.
std::vector<uint32_t> two_byte_codes(const std::string &text) {
  std::vector<uint32_t> codes;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80 || i + 1 == text.size()) continue;
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (big5p_codec::is_lead_byte(b0) && big5p_codec::is_trail_byte(b1)) {
      codes.push_back(b0 * 256u + b1);
      ++i;
    }
  }
  return codes;
}

// Forward: the row at the code's place in the grid, with the row's own code
// compared with the key.
bool grid_lookup(uint32_t key, uint32_t *ucs4) {
  const uint32_t lead = key >> 8, trail = key & 0xFF;
  if (lead - BIG5P_LEAD_FIRST > BIG5P_LEAD_LAST - BIG5P_LEAD_FIRST ||
      trail - BIG5P_TRAIL_FIRST > BIG5P_TRAIL_LAST - BIG5P_TRAIL_FIRST)
    return false;
  const big5p_unicode_entry &row =
      big5p_unicode_tab[(lead - BIG5P_LEAD_FIRST) * BIG5P_TRAILS_PER_LEAD +
                        (trail - BIG5P_TRAIL_FIRST)];
  if (row.big5p != key) return false;
  *ucs4 = row.ucs4;
  return true;
}

template <class Row, class Key, class Value>
bool binary_search(const Row *rows, size_t count, uint32_t key, Key key_of, Value value_of,
                   uint32_t *value) {
  size_t low = 0, high = count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (key_of(rows[middle]) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == count || key_of(rows[low]) != key) return false;
  *value = value_of(rows[low]);
  return true;
}

bool forward_search(uint32_t key, uint32_t *ucs4) {
  return binary_search(
      big5p_unicode_tab, BIG5P_UNICODE_TAB_ROWS, key,
      [](const big5p_unicode_entry &r) { return r.big5p; },
      [](const big5p_unicode_entry &r) { return r.ucs4; }, ucs4);
}

bool reverse_search(uint32_t code_point, uint32_t *code) {
  return binary_search(
      unicode_big5p_tab, UNICODE_BIG5P_TAB_ROWS, code_point,
      [](const unicode_big5p_entry &r) { return uint32_t{r.unicode}; },
      [](const unicode_big5p_entry &r) { return uint32_t{r.big5p}; }, code);
}

// Reverse: one cell per code point of the basic plane (128 KB), built here
// from the reverse rows.
std::vector<uint16_t> direct_index() {
  std::vector<uint16_t> index(0x10000, 0);
  for (const unicode_big5p_entry &row : unicode_big5p_tab) index[row.unicode] = row.big5p;
  return index;
}

template <class Lookup>
bench::timed_case lookup_case(const std::string &label, const std::vector<uint32_t> &keys,
                              Lookup lookup) {
  bench::timed_case c = bench::make_case(label, "ours", static_cast<double>(keys.size()));
  c.run = [&keys, lookup]() {
    long sum = 0;
    for (const uint32_t key : keys) {
      uint32_t value = 0;
      if (!lookup(key, &value)) return -1L;
      sum += value;
    }
    return sum;
  };
  return c;
}

}  // namespace

int main(int argc, char **argv) {
  std::string catalogs = "/usr/share/locale/zh_TW/LC_MESSAGES";
  bench::timing_plan plan;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--catalogs") {
      catalogs = argv[i + 1];
    } else if (a == "--repetitions") {
      plan.repetitions = std::atoi(argv[i + 1]);
    } else if (a == "--min-sample-ms") {
      plan.min_sample_seconds = std::atof(argv[i + 1]) / 1000;
    } else {
      std::fprintf(stderr, "usage: %s [--catalogs DIR] [--repetitions N] [--min-sample-ms N]\n",
                   argv[0]);
      return 2;
    }
  }
  std::string note;
  const bench::workloads w = bench::build_workloads(catalogs, 1u << 20, &note);
  std::printf("text: %s%s%s\n", w.source.c_str(), note.empty() ? "" : "; ", note.c_str());

  const std::vector<uint32_t> codes = two_byte_codes(w.text_with_extensions);
  std::vector<uint32_t> code_points;
  for (const uint32_t code : codes) {
    uint32_t cp = 0;
    if (big5p_codec::big5p_to_ucs4(code, &cp) && cp != 0xFFFD) code_points.push_back(cp);
  }

  bench::group forward;
  forward.key = "forward_lookup";
  forward.title = "BIG5+ code -> code point, " + std::to_string(codes.size()) + " codes";
  forward.kind = bench::work_kind::ops;
  forward.same_input = false;
  forward.cases.push_back(
      lookup_case("dense table (big5p_to_ucs4)", codes,
                  [](uint32_t k, uint32_t *v) { return big5p_codec::big5p_to_ucs4(k, v); }));
  forward.cases.push_back(lookup_case("row grid with key compare", codes, grid_lookup));
  forward.cases.push_back(lookup_case("binary search of the rows", codes, forward_search));

  const std::vector<uint16_t> index = direct_index();
  bench::group reverse;
  reverse.key = "reverse_lookup";
  reverse.title =
      "code point -> BIG5+ code, " + std::to_string(code_points.size()) + " code points";
  reverse.kind = bench::work_kind::ops;
  reverse.same_input = false;
  reverse.cases.push_back(
      lookup_case("page index (unicode_to_big5p)", code_points, [](uint32_t cp, uint32_t *v) {
        *v = big5p_codec::unicode_to_big5p(cp);
        return *v != 0;
      }));
  reverse.cases.push_back(lookup_case("direct index over the basic plane", code_points,
                                      [&index](uint32_t cp, uint32_t *v) {
                                        *v = cp <= 0xFFFF ? index[cp] : 0;
                                        return *v != 0;
                                      }));
  reverse.cases.push_back(lookup_case("binary search of the rows", code_points, reverse_search));

  for (bench::group *g : {&forward, &reverse}) {
    bench::measure(g->cases, plan);
    bench::check_and_release(*g);
    bench::print_group(*g);
  }
  return 0;
}
