#include "tests/reliability/reference_model.h"

#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace big5p_reference {

namespace {

constexpr unsigned LEAD_FIRST = 0x81, LEAD_LAST = 0xFE;
constexpr unsigned TRAIL_FIRST = 0x40, TRAIL_LAST = 0xFE;
constexpr size_t TRAILS = TRAIL_LAST - TRAIL_FIRST + 1;

std::vector<uint32_t> load_table() {
  std::ifstream in(BIG5P_TSV_PATH);
  if (!in) throw std::runtime_error("cannot read " BIG5P_TSV_PATH);
  std::vector<uint32_t> table((LEAD_LAST - LEAD_FIRST + 1) * TRAILS, 0);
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
    const size_t row = (lead - LEAD_FIRST) * TRAILS + (trail - TRAIL_FIRST);
    table[row] = value;
    seen[row] = true;
  }
  for (bool s : seen)
    if (!s) throw std::runtime_error(BIG5P_TSV_PATH " misses a code of the grid");
  return table;
}

bool is_lead(unsigned b) { return b >= LEAD_FIRST && b <= LEAD_LAST; }
bool is_trail(unsigned b) { return b >= TRAIL_FIRST && b <= TRAIL_LAST; }
bool is_hex_digit(unsigned b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}
unsigned hex_value(unsigned b) {
  return b <= '9' ? b - '0' : (b >= 'a' ? b - 'a' + 10 : b - 'A' + 10);
}

std::string unit16(uint32_t code_point) {
  return std::string{static_cast<char>(code_point >> 8), static_cast<char>(code_point & 0xFF)};
}

// The stand-in for an illegal run of bytes, or false when no policy applies.
bool replace(uint32_t flags, const std::string &bytes, std::string *out) {
  if (flags & DISCARD) {
    out->clear();
  } else if (flags & REPLACE_CHARS) {
    *out = unit16('?');
  } else if (flags & REPLACE_HEX) {
    static const char digits[] = "0123456789ABCDEF";
    out->clear();
    for (unsigned char b : bytes)
      *out += ucs2be(std::string("IL--") + digits[b >> 4] + digits[b & 0x0F]);
  } else {
    return false;
  }
  return true;
}

enum class match { none, restored, held };

// Whether a hexadecimal string (or the start of one, up to the end of the
// input) stands at pos.
match match_string(const std::string &in, size_t pos, uint32_t flags) {
  const char *prefix = nullptr;
  if ((flags & RESTORE_NI) && in[pos] == 'N') prefix = "NI--";
  if ((flags & RESTORE_IL) && in[pos] == 'I') prefix = "IL--";
  if (prefix == nullptr) return match::none;
  for (size_t p = 0; p < 6; ++p) {
    if (pos + p == in.size()) return match::held;
    const auto b = static_cast<unsigned char>(in[pos + p]);
    if (p < 4 ? b != static_cast<unsigned char>(prefix[p]) : !is_hex_digit(b)) return match::none;
  }
  return match::restored;
}

}  // namespace

uint32_t code_point_of(uint32_t code) {
  static const std::vector<uint32_t> table = load_table();
  const unsigned lead = code >> 8, trail = code & 0xFF;
  return table.at((lead - LEAD_FIRST) * TRAILS + (trail - TRAIL_FIRST));
}

expected_conversion expect(const std::string &in, uint32_t flags, bool one_shot) {
  expected_conversion conv;
  size_t pos = 0;
  while (pos < in.size()) {
    if (flags & (RESTORE_IL | RESTORE_NI)) {
      const match m = match_string(in, pos, flags);
      if (m == match::restored) {
        const auto high = static_cast<unsigned char>(in[pos + 4]);
        const auto low = static_cast<unsigned char>(in[pos + 5]);
        conv.steps.push_back(
            {6, std::string(1, static_cast<char>(hex_value(high) * 16 + hex_value(low)))});
        pos += 6;
        continue;
      }
      if (m == match::held) {
        conv.held = ucs2be(in.substr(pos));
        conv.steps.push_back({in.size() - pos, ""});
        return conv;
      }
    }
    const auto b0 = static_cast<unsigned char>(in[pos]);
    std::string out;
    if (b0 < 0x80) {
      if (b0 == 0 && one_shot) {
        if (!(flags & SKIP_NUL)) return conv;  // the conversion ends at the NUL
        conv.steps.push_back({1, ""});
      } else {
        conv.steps.push_back({1, unit16(b0)});
      }
      pos += 1;
      continue;
    }
    size_t illegal = 0;
    if (!is_lead(b0)) {
      illegal = 1;
    } else if (pos + 1 == in.size()) {
      // Incomplete final character: an error of an ordinary call; illegal
      // input (the rest of the input, shown as no bytes) in a one-shot one.
      if (!one_shot || !replace(flags, "", &out)) {
        conv.stop_error = EINVAL;
        return conv;
      }
      conv.steps.push_back({1, out});
      return conv;
    } else {
      const auto b1 = static_cast<unsigned char>(in[pos + 1]);
      if (is_trail(b1)) {
        conv.steps.push_back({2, unit16(code_point_of(b0 * 256u + b1))});
        pos += 2;
        continue;
      }
      illegal = 2;
    }
    if (!replace(flags, in.substr(pos, illegal), &out)) {
      conv.stop_error = EILSEQ;
      return conv;
    }
    conv.steps.push_back({illegal, out});
    pos += illegal;
  }
  return conv;
}

expected_call expect_call(const expected_conversion &conv, size_t input_size, size_t room) {
  expected_call call{false, 0, "", 0, false};
  size_t left = room;
  for (const step &s : conv.steps) {
    // A step starts only with room left, and its output fits or it is not
    // taken at all.
    if (left == 0 || s.out.size() > left) {
      call.failed = true;
      call.error = E2BIG;
      return call;
    }
    call.written += s.out;
    call.consumed += s.in_len;
    left -= s.out.size();
  }
  call.holds = !conv.held.empty();
  if (call.consumed < input_size && left == 0) {
    call.failed = true;
    call.error = E2BIG;
  } else if (conv.stop_error != 0) {
    call.failed = true;
    call.error = conv.stop_error;
  }
  return call;
}

}  // namespace big5p_reference
