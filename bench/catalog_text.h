// Real Traditional Chinese text for the benchmark: the translations in the
// system's zh_TW message catalogues, decompiled with msgunfmt and converted
// into BIG5 with the system iconv.
#ifndef BENCH_CATALOG_TEXT_H
#define BENCH_CATALOG_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct catalog_text {
  std::vector<std::string> translations;  // msgstr texts, in BIG5
  std::vector<std::string> originals;     // msgid texts that are pure ASCII
  size_t catalogs = 0;                    // catalogue files read
  size_t dropped = 0;                     // msgstr texts that BIG5 cannot hold
};

// Reads every *.mo file in dir. Returns false with a reason when there are
// none, msgunfmt is missing, or no translation converts.
bool read_catalogs(const std::string &dir, catalog_text *text, std::string *why);

// The messages of one decompiled catalogue (msgunfmt's PO output): each
// entry's msgid and its msgstr forms, unescaped. The header entry is skipped.
struct po_message {
  std::string msgid;
  std::vector<std::string> msgstrs;
};
std::vector<po_message> parse_po(const std::string &po);

}  // namespace bench

#endif
