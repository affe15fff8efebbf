// Converts input files through an open host-layer handle, in blocks of a
// fixed size, into an output sink.
//
// The module converts; the pair's local copy (local_pairs.h) says what the
// module meets, as the module's own reader and writer see it, through the
// engine's span call.
//
// Illegal input is found the same way whatever the chosen policy: the handle
// runs with no illegal-input policy bit, so the module stops with EILSEQ at
// every illegal sequence. The converter then knows its byte offset, and the
// span call of the local pair at that offset gives the sequence's length as
// the from-encoding's reader cuts it. When a policy was chosen, the
// converter applies it to that one sequence: it sets the policy bit
// (CTL_SET_FLAGS), hands the module exactly those bytes and clears the bit
// again. The replacement is thus the module's own, and the exit status can
// still say that input was illegal.
//
// Characters the module's target cannot write (UTF-8 or UCS-2BE input meets
// them on the way to BIG5+): the module is handed whole characters, so that
// each call returns its count of characters not written as they are. A call
// that counts none is all that happens to its text; one that counts some
// (or fails, and so does not say) is looked at afterwards: the local pair
// converts that text into scratch in the mode that stops before such a
// character, and each stop gives the character's offset, length and code
// point (with --translit, a character with a built-in substitute is not one
// of them). Under a policy the handle's own flag bits (policy.h) have
// written the replacement and the converter counts them; without one the
// output is cut before the first and the conversion stops there. Where the
// output cannot be cut after the fact (restoration holds text between
// calls) or the block's whole characters cannot be told, each block is
// looked at first and the handle is stopped before each such character.
#ifndef TOOLS_STREAM_CONVERTER_H
#define TOOLS_STREAM_CONVERTER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "big5p/host.h"
#include "tools/byte_buffer.h"
#include "tools/input_source.h"
#include "tools/local_pairs.h"
#include "tools/output_sink.h"
#include "tools/policy.h"

namespace big5p_iconv {

struct file_result {
  bool trouble = false;  // something to report in the exit status
  bool stop = false;     // no further input can be converted
};

struct stream_setup {
  big5p::host::handle cd;  // flag word already holding restore_bits
  int restore_bits = 0;
  policy pol;
  // The module's pair as the converter knows it (not null).
  const local_pair *pair = nullptr;
  // The module's target encoding, for messages.
  std::string target = "UCS-2BE";
};

class stream_converter {
 public:
  stream_converter(const stream_setup &setup, output_sink &sink, std::size_t buffer_size);

  // Converts everything the source gives; name is used in messages.
  file_result convert(input_source &source, const std::string &name);
  // The same for a file read as it is.
  file_result convert(int fd, const std::string &name);

 private:
  enum class block_end { need_input, stop };

  block_end convert_block(char **in, std::size_t *left, unsigned long long offset,
                          const std::string &name, file_result *result);
  // The length of the illegal sequence the module stopped at, as the
  // from-encoding's reader gives it; 0 when the reader sees none there.
  std::size_t illegal_length(const char *in, std::size_t left) const;
  // Hands the module the len bytes at in with the flag word flags, writing
  // their replacement at the output. False when it did not take them all.
  bool convert_exactly(char *in, std::size_t len, int flags);
  // Applies the illegal-input policy to the sequence of len bytes at in
  // (left bytes there): the bytes the module took, 0 when it took none.
  std::size_t take_illegal(char *in, std::size_t len, std::size_t left, unsigned long long offset);
  // The characters in [in, in + left) that the target cannot write (nor
  // substitute, with --translit), into unwritable_.
  void find_unwritable(const char *in, std::size_t left);
  // Looks at the len bytes from start that one call of the handle converted
  // when its count says that some were not written as they are: records the
  // characters the target cannot write, or, without a policy, cuts the
  // output before the first and stops.
  block_end look_back(char *start, std::size_t len, char *out_before, unsigned long long offset,
                      const std::string &name, file_result *result);
  block_end unwritable_character(char **in, std::size_t *left, unsigned long long offset,
                                 const std::string &name, file_result *result);
  bool escape_incomplete(const char *bytes, std::size_t len);
  bool set_flags(int flags);
  bool drain();
  bool flush_handle(const std::string &name);
  void report_sink_failure(const std::string &name, file_result *result);
  // Reports message about a fault in the input after the output of the
  // text before it, so that messages come in input order; false (and
  // reported) when that output fails, which stops the conversion first.
  bool report_in_order(const std::string &name, const std::string &message, file_result *result);
  unsigned long long position_of(const char *p, unsigned long long offset) const;

  stream_setup setup_;
  int base_flags_;
  output_sink &sink_;
  std::size_t block_size_;
  byte_buffer in_;
  byte_buffer out_;
  char *out_ptr_;
  std::size_t out_room_;
  // A character the target cannot write: its offset from in_, its length
  // and its code point.
  struct unwritable_char {
    std::size_t at;
    std::size_t length;
    std::uint32_t code_point;
  };
  std::vector<unsigned char> scan_out_;      // the local pair's output, thrown away
  std::vector<unwritable_char> unwritable_;  // see find_unwritable
  std::size_t next_unwritable_ = 0;
  // Whether each block is looked at before the handle converts it (see the
  // top of this file), rather than the text of a call that counted
  // characters not written as they are, after it: when the block's whole
  // characters cannot be told, or when the output cannot be cut after the
  // fact (no policy, and restoration, which holds text between calls).
  bool look_first_ = false;
  // Per file.
  input_source *source_ = nullptr;
  char_stats illegal_;
  char_stats unwritable_stats_;
};

}  // namespace big5p_iconv

#endif
