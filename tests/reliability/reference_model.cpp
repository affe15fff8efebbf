/*
 * Predicts what a conversion call must do by building a list of steps, each pairing the bytes
 * consumed with the bytes written. The direction selects a reader and a writer, expect runs them
 * over the input and applies the flags, and expect_call then replays the steps against a given
 * amount of room. BIG5+ lookups go through a table read from the TSV and a reverse map derived
 * from it. Both are built on first use and kept for the life of the process, so a bad data file
 * shows up as an exception from the first lookup that needs it.
 */
#include "tests/reliability/reference_model.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace big5p_reference {

namespace {

// Both ranges are inclusive, so the grid has 126 leads times 191 trails, 24066 cells, stored lead
// by lead. The trail range has no gap: 0x7F counts as a trail here.
constexpr unsigned LEAD_FIRST = 0x81, LEAD_LAST = 0xFE;
constexpr unsigned TRAIL_FIRST = 0x40, TRAIL_LAST = 0xFE;
constexpr size_t TRAILS = TRAIL_LAST - TRAIL_FIRST + 1;
// The table's value for a code without a character. Reading such a code succeeds and yields
// U+FFFD, while load_reverse skips it, so U+FFFD itself cannot be written as BIG5+.
constexpr uint32_t NO_CHARACTER = 0xFFFD;
// Longest substitute the engine writes, in code points.
constexpr size_t MAX_SUBSTITUTE = 16;

// The ten code points with two codes in the data, and the code to write.
const std::map<uint32_t, uint32_t> PREFERRED_CODES = {
    {0x2554, 0xF9DD}, {0x2557, 0xF9DF}, {0x255A, 0xF9E3}, {0x255D, 0xF9E5}, {0x2588, 0xA269},
    {0x5140, 0xA461}, {0x5341, 0xA451}, {0x5344, 0xA2CD}, {0x5345, 0xA4CA}, {0x55C0, 0xDCD1},
};

std::vector<uint32_t> load_table() {
  std::ifstream in(BIG5P_TSV_PATH);
  if (!in) throw std::runtime_error("cannot read " BIG5P_TSV_PATH);
  std::vector<uint32_t> table((LEAD_LAST - LEAD_FIRST + 1) * TRAILS, 0);
  // Tracked apart from the values because a cell still at 0 would otherwise pass for data. Every
  // cell must be named by the file, including those without a character.
  std::vector<bool> seen(table.size(), false);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    unsigned code = 0, value = 0;
    if (std::sscanf(line.c_str(), "0x%x\tU+%x", &code, &value) != 2)
      throw std::runtime_error("bad line in " BIG5P_TSV_PATH ": " + line);
    const unsigned lead = code >> 8, trail = code & 0xFF;
    if (lead < LEAD_FIRST || lead > LEAD_LAST || trail < TRAIL_FIRST || trail > TRAIL_LAST)
      throw std::runtime_error("code outside the grid: " + line);
    if (value > 0xFFFF) throw std::runtime_error("code point outside the BMP: " + line);
    const size_t row = (lead - LEAD_FIRST) * TRAILS + (trail - TRAIL_FIRST);
    table[row] = value;
    seen[row] = true;
  }
  for (bool s : seen)
    if (!s) throw std::runtime_error(BIG5P_TSV_PATH " misses a code of the grid");
  return table;
}

const std::vector<uint32_t> &table() {
  static const std::vector<uint32_t> t = load_table();
  return t;
}

// The inverse of the row computation in load_table: row 191 is one full lead further on, so it
// gives lead 0x82, trail 0x40, code 0x8240.
uint32_t code_at(size_t row) {
  return static_cast<uint32_t>((LEAD_FIRST + row / TRAILS) << 8 | (TRAIL_FIRST + row % TRAILS));
}

// Code point -> code, for every code point of the table but U+FFFD. A code
// point with two codes must be one of the ten, and gets the preferred one.
std::vector<int32_t> load_reverse() {
  // Has a slot for every BMP value, which load_table's check on the code point keeps in range; -1
  // means no code.
  std::vector<int32_t> reverse(0x10000, -1);
  std::map<uint32_t, int> codes_per_point;
  for (size_t row = 0; row < table().size(); ++row) {
    const uint32_t cp = table()[row];
    if (cp == NO_CHARACTER) continue;
    // Rows run in ascending code order, so this keeps the lowest code until the loop below
    // replaces it for the doubled code points.
    if (++codes_per_point[cp] == 1) reverse[cp] = static_cast<int32_t>(code_at(row));
  }
  for (const auto &[cp, n] : codes_per_point) {
    const auto preferred = PREFERRED_CODES.find(cp);
    // Works in both directions: a code point with two codes must be in PREFERRED_CODES, and one
    // listed there must not turn up with a single code.
    if (n > 2 || (n == 2) != (preferred != PREFERRED_CODES.end()))
      throw std::runtime_error(BIG5P_TSV_PATH ": unexpected codes for a code point");
    if (n == 2) reverse[cp] = static_cast<int32_t>(preferred->second);
  }
  return reverse;
}

// Code point -> its compatibility decomposition, where that differs.
std::map<uint32_t, std::vector<uint32_t>> load_decompositions() {
  std::ifstream in(BIG5P_COMPAT_PATH);
  if (!in) throw std::runtime_error("cannot read " BIG5P_COMPAT_PATH);
  std::map<uint32_t, std::vector<uint32_t>> decompositions;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    uint32_t cp = 0, part = 0;
    // std::hex stays set on the stream, so the parts read below are parsed as hexadecimal too.
    fields >> std::hex >> cp;
    std::vector<uint32_t> text;
    while (fields >> part) text.push_back(part);
    if (text.empty()) throw std::runtime_error("bad line in " BIG5P_COMPAT_PATH ": " + line);
    decompositions[cp] = text;
  }
  return decompositions;
}

bool is_lead(unsigned b) { return b >= LEAD_FIRST && b <= LEAD_LAST; }
bool is_trail(unsigned b) { return b >= TRAIL_FIRST && b <= TRAIL_LAST; }
bool is_hex_digit(uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Expects a character that is_hex_digit accepted. The comparisons rely on the ASCII order of
// digits, then upper case, then lower case.
unsigned hex_value(uint32_t c) {
  return c <= '9' ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
}

// One character read from the input.
struct read_result {
  // With incomplete, len is 0: the input ended inside a character, and the caller decides what
  // becomes of the remaining bytes.
  enum { ok, illegal, incomplete } kind;
  size_t len;           // bytes of the character or the illegal sequence
  uint32_t inc;         // the code the reader yields (restoration compares it)
  uint32_t code_point;  // its character
};

// Needs pos below in.size(). A byte that cannot lead is illegal alone, but a lead with a bad trail
// is illegal as a pair: A4 0A is one two-byte sequence, and the 0A is not read again as a line
// feed.
read_result read_big5p(const std::string &in, size_t pos) {
  const auto b0 = static_cast<unsigned char>(in[pos]);
  if (b0 < 0x80) return {read_result::ok, 1, b0, b0};
  if (!is_lead(b0)) return {read_result::illegal, 1, 0, 0};
  if (pos + 1 == in.size()) return {read_result::incomplete, 0, 0, 0};
  const auto b1 = static_cast<unsigned char>(in[pos + 1]);
  if (!is_trail(b1)) return {read_result::illegal, 2, 0, 0};
  const uint32_t code = b0 * 256u + b1;
  return {read_result::ok, 2, code, code_point_of(code)};
}

read_result read_ucs2be(const std::string &in, size_t pos) {
  if (pos + 1 == in.size()) return {read_result::incomplete, 0, 0, 0};
  const uint32_t unit =
      static_cast<unsigned char>(in[pos]) * 256u + static_cast<unsigned char>(in[pos + 1]);
  if ((unit >= 0xD800 && unit <= 0xDFFF) || unit >= 0xFFFE) return {read_result::illegal, 2, 0, 0};
  return {read_result::ok, 2, unit, unit};
}

// The well-formed UTF-8 byte sequences, row by row: the range of each byte.
struct utf8_row {
  size_t len;
  unsigned char first[4], last[4];
};
constexpr utf8_row UTF8_ROWS[] = {
    {1, {0x00}, {0x7F}},
    {2, {0xC2, 0x80}, {0xDF, 0xBF}},
    {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
    {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
    {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
    {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
    {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
    {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
    {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
};

read_result read_utf8(const std::string &in, size_t pos) {
  size_t subpart = 0;
  bool at_end = false;
  // The length is 0 both for ill-formed input and for a character cut off by the end, so at_end
  // has to be tested before len.
  const size_t len = utf8_sequence(in, pos, &subpart, &at_end);
  if (at_end) return {read_result::incomplete, 0, 0, 0};
  if (len == 0) return {read_result::illegal, subpart, 0, 0};
  const auto b0 = static_cast<unsigned char>(in[pos]);
  // The mask keeps the payload bits of the first byte. For E4 B8 80 the length is 3 and the mask
  // 0x0F, giving 4, then 0x138, then 0x4E00.
  uint32_t cp = len == 1 ? b0 : b0 & (0x7Fu >> len);
  for (size_t i = 1; i < len; ++i) cp = cp << 6 | (static_cast<unsigned char>(in[pos + i]) & 0x3F);
  return {read_result::ok, len, cp, cp};
}

// Cannot fail, and neither can write_ucs2be; the bool is there to fit pair_model. Non-identical
// characters therefore arise only when writing BIG5+.
bool write_utf8(uint32_t cp, std::string *out) {
  *out += utf8(cp);
  return true;
}

// The bytes of a code point in the to-encoding, or false.
bool write_ucs2be(uint32_t cp, std::string *out) {
  *out += static_cast<char>(cp >> 8);
  *out += static_cast<char>(cp & 0xFF);
  return true;
}

bool write_big5p(uint32_t cp, std::string *out) {
  const std::optional<uint32_t> code = big5p_code_of(cp);
  if (!code) return false;
  if (*code >= 0x100) *out += static_cast<char>(*code >> 8);
  *out += static_cast<char>(*code & 0xFF);
  return true;
}

// The reader and writer of one direction. Replacement text is passed through write as well, so it
// comes out in the target encoding: "?" is 00 3F in UCS-2BE.
struct pair_model {
  read_result (*read)(const std::string &in, size_t pos);
  bool (*write)(uint32_t cp, std::string *out);

  std::string text(const std::string &ascii) const {
    std::string out;
    for (unsigned char c : ascii) write(c, &out);
    return out;
  }
  // A prefix and two upper-case digits for each byte.
  std::string hex_text(const char *prefix, const std::string &bytes) const {
    // The prefix is repeated for every byte: A4 0A becomes IL--A4IL--0A, which is 12 bytes in
    // BIG5+ or UTF-8 and 24 in UCS-2BE.
    static const char digits[] = "0123456789ABCDEF";
    std::string ascii;
    for (unsigned char b : bytes) ascii += std::string(prefix) + digits[b >> 4] + digits[b & 0x0F];
    return text(ascii);
  }
};

const pair_model &pair_of(direction d) {
  static const pair_model forward{read_big5p, write_ucs2be};
  static const pair_model reverse{read_ucs2be, write_big5p};
  static const pair_model big5p_to_utf8{read_big5p, write_utf8};
  static const pair_model utf8_to_big5p{read_utf8, write_big5p};
  switch (d) {
    case direction::forward:
      return forward;
    case direction::reverse:
      return reverse;
    case direction::big5p_to_utf8:
      return big5p_to_utf8;
    case direction::utf8_to_big5p:
      break;
  }
  return utf8_to_big5p;
}

// The stand-in for an illegal run of bytes, or false when no policy applies.
bool replace_illegal(const pair_model &pair, uint32_t flags, const std::string &bytes,
                     std::string *out) {
  // When several policy flags are set, the first one tested wins. REPLACE_CHARS gives one "?" for
  // the whole sequence, however many bytes it has.
  if (flags & DISCARD) {
    out->clear();
  } else if (flags & REPLACE_CHARS) {
    *out = pair.text("?");
  } else if (flags & REPLACE_HEX) {
    *out = pair.hex_text("IL--", bytes);
  } else {
    return false;
  }
  return true;
}

// The compatibility substitute of a code point, when every code point of it
// can be written.
bool substitute(const pair_model &pair, uint32_t cp, std::string *out) {
  // Loaded on the first call, so the file is needed only once a character has to be
  // transliterated.
  static const std::map<uint32_t, std::vector<uint32_t>> decompositions = load_decompositions();
  const auto found = decompositions.find(cp);
  if (found == decompositions.end() || found->second.size() > MAX_SUBSTITUTE) return false;
  // Collected separately so that a part that cannot be written leaves *out untouched, and the
  // caller can fall through to its other policies.
  std::string bytes;
  for (uint32_t part : found->second)
    if (!pair.write(part, &bytes)) return false;
  *out = bytes;
  return true;
}

// The output for a character the to-encoding cannot write.
std::string replace_non_identical(const pair_model &pair, uint32_t flags, uint32_t cp,
                                  const std::string &bytes) {
  // Unlike replace_illegal this has a default, so an unwritable character does not stop the
  // conversion. A failed substitute falls back to discarding, hex text or "?", in that order.
  std::string out;
  if ((flags & TRANSLITERATE) && substitute(pair, cp, &out)) return out;
  if (flags & NON_ID_DISCARD) return "";
  if (flags & NON_ID_REPLACE_HEX) return pair.hex_text("NI--", bytes);
  return pair.text("?");
}

// held means the input ended inside a possible string; held_incomplete means that a partial
// character follows the codes matched so far. For none, len and incs are empty.
struct match {
  enum { none, restored, held, held_incomplete } kind;
  size_t len;                  // input bytes of the string or of the held codes
  std::vector<uint32_t> incs;  // the codes of the string or the held ones
};

// Whether a hexadecimal string (or the start of one, up to the end of the
// input or up to an incomplete last character) stands at pos.
match match_string(const pair_model &pair, const std::string &in, size_t pos, uint32_t flags) {
  const read_result first = pair.read(in, pos);
  if (first.kind != read_result::ok) return {match::none, 0, {}};
  const char *prefix = nullptr;
  if ((flags & RESTORE_NI) && first.inc == 'N') prefix = "NI--";
  if ((flags & RESTORE_IL) && first.inc == 'I') prefix = "IL--";
  if (prefix == nullptr) return {match::none, 0, {}};
  match m{match::restored, 0, {}};
  for (size_t p = 0; p < 6; ++p) {
    if (pos + m.len == in.size()) return {match::held, m.len, m.incs};
    const read_result r = pair.read(in, pos + m.len);
    if (r.kind == read_result::incomplete) return {match::held_incomplete, m.len, m.incs};
    if (r.kind != read_result::ok) return {match::none, 0, {}};
    if (p < 4 ? r.inc != static_cast<unsigned char>(prefix[p]) : !is_hex_digit(r.inc))
      return {match::none, 0, {}};
    // Counts input bytes, not characters: a full string is 6 bytes in BIG5+ or UTF-8 but 12 in
    // UCS-2BE.
    m.len += r.len;
    m.incs.push_back(r.inc);
  }
  return m;
}

}  // namespace

uint32_t code_point_of(uint32_t code) {
  // Both bytes must be inside the grid. The bounds check of at() does not catch every bad trail:
  // 0xA1FF would land on the cell of 0xA240.
  const unsigned lead = code >> 8, trail = code & 0xFF;
  return table().at((lead - LEAD_FIRST) * TRAILS + (trail - TRAIL_FIRST));
}

std::optional<uint32_t> big5p_code_of(uint32_t code_point) {
  static const std::vector<int32_t> reverse = load_reverse();
  if (code_point < 0x80) return code_point;
  // The range test has to come first, because the UTF-8 reader yields code points beyond the end
  // of the reverse map.
  if (code_point > 0xFFFF || reverse[code_point] < 0) return std::nullopt;
  return static_cast<uint32_t>(reverse[code_point]);
}

std::vector<uint32_t> writable_code_points() {
  std::vector<uint32_t> points;
  // Starts after ASCII, which BIG5+ writes as single bytes.
  for (uint32_t cp = 0x80; cp <= 0xFFFF; ++cp)
    if (big5p_code_of(cp)) points.push_back(cp);
  return points;
}

std::string utf8(uint32_t cp) {
  if (cp < 0x80) return std::string(1, static_cast<char>(cp));
  const size_t len = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  std::string out(len, '\0');
  // Fills the continuation bytes from the end, six bits at a time, leaving the top bits for the
  // first byte. U+4E00 gives 80, then B8, and the remaining 4 makes the lead E4.
  for (size_t i = len - 1; i > 0; --i, cp >>= 6) out[i] = static_cast<char>(0x80 | (cp & 0x3F));
  out[0] = static_cast<char>((0xF00u >> len) | cp);
  return out;
}

size_t utf8_sequence(const std::string &in, size_t pos, size_t *subpart, bool *at_end) {
  size_t longest = 0;
  // The first-byte ranges of the rows do not overlap, so at most one row gets past its first byte.
  // On success *at_end and *subpart are thus left as the caller set them.
  for (const utf8_row &row : UTF8_ROWS) {
    size_t k = 0;
    while (k < row.len && pos + k < in.size()) {
      const auto b = static_cast<unsigned char>(in[pos + k]);
      if (b < row.first[k] || b > row.last[k]) break;
      ++k;
    }
    if (k == row.len) return row.len;
    if (k > longest) {
      longest = k;
      *at_end = pos + k == in.size();
    }
  }
  // A byte that starts no row is ill-formed wherever it stands, even as the last byte. By contrast
  // E4 B8 41 has a subpart of 2, and a final F0 9F sets *at_end.
  if (longest == 0) *at_end = false;
  *subpart = longest == 0 ? 1 : longest;
  return 0;
}

expected_conversion expect(direction d, const std::string &in, uint32_t flags, bool one_shot) {
  const pair_model &pair = pair_of(d);
  expected_conversion conv;
  size_t pos = 0;
  while (pos < in.size()) {
    if (flags & (RESTORE_IL | RESTORE_NI)) {
      const match m = match_string(pair, in, pos, flags);
      if (m.kind == match::restored) {
        // The restored value is written as one raw byte, whatever the target encoding: IL--41
        // gives the single byte 41 even in UCS-2BE output.
        const auto byte = static_cast<char>(hex_value(m.incs[4]) * 16 + hex_value(m.incs[5]));
        conv.steps.push_back({m.len, std::string(1, byte)});
        pos += m.len;
        continue;
      }
      if (m.kind == match::held || m.kind == match::held_incomplete) {
        // The held codes are all ASCII, so they serve directly as code points. They are kept out
        // of the step's output because the call itself does not write them and they take none of
        // its room.
        for (uint32_t inc : m.incs) pair.write(inc, &conv.held);
        conv.steps.push_back({m.len, ""});
        if (m.kind == match::held_incomplete) conv.stop_error = EINVAL;
        return conv;
      }
    }
    const read_result r = pair.read(in, pos);
    std::string out;
    if (r.kind == read_result::ok) {
      // In an ordinary call a NUL is converted like any other character; in a one-shot call it
      // either ends the conversion or is consumed without output.
      if (r.inc == 0 && one_shot) {
        if (!(flags & SKIP_NUL)) return conv;  // the conversion ends at the NUL
        conv.steps.push_back({r.len, ""});
      } else if (pair.write(r.code_point, &out)) {
        conv.steps.push_back({r.len, out});
      } else {
        out = replace_non_identical(pair, flags, r.code_point, in.substr(pos, r.len));
        // Marked non-identical even if the policy wrote nothing, so that expect_call still counts
        // the character.
        conv.steps.push_back({r.len, out, true});
      }
      pos += r.len;
      continue;
    }
    if (r.kind == read_result::incomplete) {
      // An error of an ordinary call; illegal input (the rest of the input,
      // shown as no bytes) in a one-shot one.
      if (!one_shot || !replace_illegal(pair, flags, "", &out)) {
        conv.stop_error = EINVAL;
        return conv;
      }
      // Consumes whatever is left of the input. Under REPLACE_HEX the output is empty, since no
      // bytes were passed to be shown, while REPLACE_CHARS still gives a "?".
      conv.steps.push_back({in.size() - pos, out});
      return conv;
    }
    if (!replace_illegal(pair, flags, in.substr(pos, r.len), &out)) {
      // No step is added, so the illegal sequence stays unconsumed and the call stops in front of
      // it.
      conv.stop_error = EILSEQ;
      return conv;
    }
    conv.steps.push_back({r.len, out});
    pos += r.len;
  }
  return conv;
}

expected_conversion expect(const std::string &input, uint32_t flags, bool one_shot) {
  return expect(direction::forward, input, flags, one_shot);
}

expected_call expect_call(const expected_conversion &conv, size_t input_size, size_t room) {
  expected_call call{false, 0, "", 0, false, 0};
  size_t left = room;
  for (const step &s : conv.steps) {
    // A step starts only with room left, and its output fits or it is not
    // taken at all.
    if (left == 0 || s.out.size() > left) {
      // For "A" and A4 40 to UCS-2BE with room 3, the first step leaves 1 byte and the second
      // needs 2, so the call reports 1 byte consumed and 2 written. With no room left, even a step
      // without output is refused.
      call.failed = true;
      call.error = E2BIG;
      return call;
    }
    call.written += s.out;
    call.consumed += s.in_len;
    call.count += s.non_identical ? 1 : 0;
    left -= s.out.size();
  }
  // Reached only when every step was taken, so a call that ran out of room earlier reports no held
  // text.
  call.holds = !conv.held.empty();
  // Exhausted room takes precedence over the stop error. For "A" and 80 to UCS-2BE without flags,
  // room 2 gives E2BIG and room 3 gives EILSEQ.
  if (call.consumed < input_size && left == 0) {
    call.failed = true;
    call.error = E2BIG;
  } else if (conv.stop_error != 0) {
    call.failed = true;
    call.error = conv.stop_error;
  }
  return call;
}

std::string full_output(const expected_conversion &conv) {
  std::string out;
  for (const step &s : conv.steps) out += s.out;
  // Held text belongs at the end because expect returns as soon as it holds any.
  return out + conv.held;
}

}  // namespace big5p_reference
