/*
 * Unpacks compiled message catalogues into benchmark strings. For each .mo file in sorted order,
 * read_catalogs runs msgunfmt through a shell, parses its PO output into messages, and converts
 * every non-empty msgstr to BIG5 on one iconv descriptor opened for that catalogue's charset. A
 * catalogue that cannot be unpacked or whose charset iconv does not take is skipped, so one bad
 * file does not end the run. Results are appended to the caller's catalog_text, and only a lack of
 * translations makes the call fail.
 */
#include "bench/catalog_text.h"

#include <dirent.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace bench {
namespace {

// Nothing can be escaped inside single quotes, so an embedded quote closes the string, adds \' and
// reopens it: it's becomes 'it'\''s'.
std::string shell_quote(const std::string &s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Output is appended as it arrives, so it may hold a partial result when this returns false.
// pclose gives 0 only if the command exited with status 0.
bool run_capture(const std::string &command, std::string *output) {
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  return pclose(pipe) == 0;
}

// The text between the quotes of a PO string line, with C escapes undone.
std::string unquote(const std::string &line) {
  const size_t first = line.find('"');
  const size_t last = line.rfind('"');
  std::string out;
  if (first == std::string::npos || last <= first) return out;
  for (size_t i = first + 1; i < last; ++i) {
    char c = line[i];
    // A backslash just before the closing quote has nothing to escape and is kept as it is.
    if (c == '\\' && i + 1 < last) {
      c = line[++i];
      switch (c) {
        case 'n':
          c = '\n';
          break;
        case 't':
          c = '\t';
          break;
        case 'r':
          c = '\r';
          break;
        case 'a':
          c = '\a';
          break;
        case 'b':
          c = '\b';
          break;
        case 'f':
          c = '\f';
          break;
        case 'v':
          c = '\v';
          break;
        default:
          break;  // \" \\ and anything else stand for themselves
      }
    }
    out += c;
  }
  return out;
}

bool starts_with(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// Searches the raw PO text, where the header's newline is still the two characters \n. In
// "charset=BIG5\n" the name therefore ends at the backslash.
std::string charset_of(const std::string &po) {
  const size_t at = po.find("charset=");
  if (at == std::string::npos) return "UTF-8";
  size_t end = at + 8;
  while (end < po.size() && po[end] != '\\' && po[end] != '"' && po[end] != ' ') ++end;
  return po.substr(at + 8, end - at - 8);
}

// The whole text converted, or false if the target cannot hold all of it.
bool convert_all(iconv_t cd, const std::string &text, std::string *out) {
  // The descriptor is shared by a catalogue's strings, and an earlier one may have failed midway,
  // so it goes back to its initial state first.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string buffer(text.size() * 4 + 16, '\0');
  char *in = const_cast<char *>(text.data());
  size_t in_left = text.size();
  char *o = buffer.data();
  size_t o_left = buffer.size();
  if (iconv(cd, &in, &in_left, &o, &o_left) == static_cast<size_t>(-1) || in_left != 0)
    return false;
  // Writes out anything the converter still holds, such as a closing shift sequence.
  if (iconv(cd, nullptr, nullptr, &o, &o_left) == static_cast<size_t>(-1)) return false;
  buffer.resize(buffer.size() - o_left);
  *out = std::move(buffer);
  return true;
}

// The cast matters where char is signed: byte 0xA4 would be negative there and pass as below 0x80.
bool is_ascii(const std::string &s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<std::string> mo_files(const std::string &dir) {
  std::vector<std::string> files;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".mo") == 0)
        files.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting keeps the text the same between runs.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<po_message> parse_po(const std::string &po) {
  std::vector<po_message> messages;
  std::istringstream lines(po);
  std::string line;
  po_message current;
  std::string *target = nullptr;
  bool have = false;
  auto finish = [&] {
    if (have && !current.msgid.empty()) messages.push_back(current);
    current = po_message{};
    target = nullptr;
    have = false;
  };
  while (std::getline(lines, line)) {
    if (starts_with(line, "msgctxt")) {
      finish();
      target = nullptr;
    } else if (starts_with(line, "msgid_plural")) {
      target = nullptr;  // the plural msgid is not kept
    } else if (starts_with(line, "msgid")) {
      // A msgid following a msgstr starts the next entry, so the previous one is stored first.
      if (have && !current.msgstrs.empty()) finish();
      have = true;
      current.msgid = unquote(line);
      target = &current.msgid;
    } else if (starts_with(line, "msgstr")) {
      current.msgstrs.push_back(unquote(line));
      // push_back may move the strings, so target is taken anew for continuation lines.
      target = &current.msgstrs.back();
    } else if (starts_with(line, "\"") && target != nullptr) {
      *target += unquote(line);
    }
  }
  finish();
  return messages;
}

bool read_catalogs(const std::string &dir, catalog_text *text, std::string *why) {
  const auto files = mo_files(dir);
  if (files.empty()) {
    *why = "no message catalogues in " + dir;
    return false;
  }
  for (const auto &file : files) {
    std::string po;
    if (!run_capture("msgunfmt " + shell_quote(file) + " 2>/dev/null", &po)) continue;
    const auto messages = parse_po(po);
    iconv_t cd = iconv_open("BIG5", charset_of(po).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) continue;
    ++text->catalogs;
    for (const auto &m : messages) {
      if (is_ascii(m.msgid)) text->originals.push_back(m.msgid);
      for (const auto &s : m.msgstrs) {
        std::string big5;
        if (s.empty()) continue;
        if (convert_all(cd, s, &big5))
          text->translations.push_back(std::move(big5));
        else
          ++text->dropped;
      }
    }
    iconv_close(cd);
  }
  if (text->translations.empty()) {
    *why = text->catalogs == 0 ? "msgunfmt could not read the catalogues in " + dir
                               : "no translation in " + dir + " converts to BIG5";
    return false;
  }
  return true;
}

}  // namespace bench
