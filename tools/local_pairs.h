// The conversion pairs the converter knows: every pair of the build (the
// big5p_add_pair lines) but those whose reader takes its byte order from a
// mark (local_pairs.cpp), compiled in from the engine and the codecs
// (generic_iconv/generic_iconv_pair.h), by the names of the modules that
// convert them. What the converter needs to know of a pair's codecs comes
// from their records. The converter runs the text through the loaded
// module; a local pair only looks at the same text, as the module's own
// reader and writer see it: where the module stopped at illegal input, how
// long the sequence there is; which characters of a block the target cannot
// write, with their code points; and how the target writes a text of its
// own (the IL--XX escapes of an incomplete character at the end of a file).
#ifndef TOOLS_LOCAL_PAIRS_H
#define TOOLS_LOCAL_PAIRS_H

#include <cstddef>
#include <string>
#include <vector>

#include "generic_iconv/generic_iconv_pair.h"

namespace big5p_iconv {

struct local_pair {
  const char *from;
  const char *to;
  // One span call of the pair on a new local handle with the flag word
  // flags (host-layer bits).
  generic_iconv_span_result (*convert_span)(int flags, const unsigned char *in, std::size_t in_len,
                                            unsigned char *out, std::size_t out_len,
                                            generic_iconv_span_mode mode);
  // ASCII text as the target's writer writes it; false when it cannot.
  bool (*write_ascii)(const std::string &text, std::string *out);
  // Whether the target can write every character the source reads (BIG5+
  // reads characters of the BMP only, none of them a surrogate: UCS-2BE and
  // UTF-8 write them all). Where it can, no block needs to be looked at for
  // characters the target cannot write.
  bool target_writes_every_character;
  // The length of the longest start of [in, in + len) (which starts at a
  // character) that does not end inside a character, told from its end;
  // null where the from-encoding cannot be read backwards (BIG5+, whose
  // trail bytes can lead). The converter hands the module whole characters
  // so that its calls end without an error and their counts are known.
  std::size_t (*whole_characters)(const unsigned char *in, std::size_t len);
  // The most bytes the target writes for one byte of input, replacements
  // aside: the output room a block is given per input byte.
  std::size_t output_per_input_byte;
  // The most bytes a character of the source takes.
  std::size_t max_char_bytes;
};

// The pair from -> to (module names, as in <from>%<to>.so), or null.
const local_pair *find_local_pair(const std::string &from, const std::string &to);

// Every pair of the build, in the order of the big5p_add_pair lines.
struct pair_name {
  const char *from;
  const char *to;
};
const std::vector<pair_name> &build_pairs();

// Every pair the converter knows, in the order of the big5p_add_pair lines.
const std::vector<local_pair> &local_pairs();

}  // namespace big5p_iconv

#endif
