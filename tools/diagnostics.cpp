/*
 * Escapes message text and prints it on standard error. report() passes the whole message through
 * printable(), which walks the text once, copies printable ASCII and the sequences
 * printable_utf8_length() accepts, and escapes the rest one byte at a time. hex_bytes() stands
 * apart and shares no state with them.
 */
#include "tools/diagnostics.h"

#include <cstdio>

namespace big5p_iconv {

namespace {

// The length of the UTF-8 sequence at text[i] if it is well formed and
// encodes a character that is not a control character, else 0.
std::size_t printable_utf8_length(const std::string &text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  std::size_t len;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  // i is below text.size(), so the subtraction cannot wrap; a sequence cut off by the end of the
  // text is refused before byte() could read past it.
  if (text.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  // Indexed by len: a smaller value was spelled with more bytes than it needs. E0 80 AF gives
  // 0x2F, below 0x800, and is refused.
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < smallest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (cp <= 0x9F) return 0;  // C1 control characters
  return len;
}

}  // namespace

std::string printable(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += text[i++];
      continue;
    }
    const std::size_t len = c >= 0x80 ? printable_utf8_length(text, i) : 0;
    if (len > 0) {
      out.append(text, i, len);
      i += len;
      continue;
    }
    char esc[8];
    std::snprintf(esc, sizeof(esc), "\\x%02X", c);
    out += esc;
    // Decoding resumes at the very next byte, so C3 41 comes out as \xC3A and the A is kept.
    ++i;
  }
  return out;
}

void report(const std::string &message) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, printable(message).c_str());
}

std::string hex_bytes(const unsigned char *bytes, std::size_t len) {
  std::string out;
  char pair[4];
  for (std::size_t i = 0; i < len; ++i) {
    std::snprintf(pair, sizeof(pair), "%02X", bytes[i]);
    if (!out.empty()) out += ' ';
    out += pair;
  }
  return out;
}

}  // namespace big5p_iconv
