// Converts input files through an open host-layer handle, in blocks of a
// fixed size, into an output sink.
//
// Illegal input is found the same way whatever the chosen policy: the handle
// runs with no illegal-input policy bit, so the module stops with EILSEQ at
// every illegal sequence. The converter then knows its byte offset, and, when
// a policy was chosen, applies it to that one sequence: it sets the policy
// bit (CTL_SET_FLAGS), offers the module the sequence's first 1, 2, ...
// bytes until the module consumes them (a shorter part is still incomplete,
// EINVAL, so the first call that consumes anything has consumed exactly the
// illegal sequence), and clears the bit again. The replacement is thus the
// module's own, and the exit status can still say that input was illegal.
//
// Characters the module's target cannot write (a UCS-2BE%BIG5+ module meets
// them) are found before the module sees them: a probe handle of the same
// pair, with discarding bits and no restoration, converts each block and
// counts them; where it counts any, it converts that block's characters one
// by one to find which. The handle itself is stopped before each such
// character: without a policy the conversion stops there and says which
// character it is; with one, the handle's own flag bits (policy.h) write
// its replacement.
#ifndef TOOLS_STREAM_CONVERTER_H
#define TOOLS_STREAM_CONVERTER_H

#include <cstddef>
#include <string>
#include <vector>

#include "big5p/host.h"
#include "tools/input_source.h"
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
  // A second handle of the same pair when its target cannot write every
  // character (flags set by the converter), else failed_handle().
  big5p::host::handle probe = big5p::host::failed_handle();
  // The module's target encoding: messages, and the escape written for an
  // incomplete character at the end of a file under --replace-hex (UCS-2BE
  // and BIG5+ are known; other targets get none).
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
  // Applies flags to the one illegal sequence at in (see above), writing its
  // replacement at *out. Returns the sequence's length, 0 if none was found.
  std::size_t consume_illegal(char *in, std::size_t left, int flags, char **out, std::size_t *room);
  // Offsets (from in_) of the characters in [in, in + left) that the target
  // cannot write (nor substitute, with --translit), into unwritable_.
  void find_unwritable(const char *in, std::size_t left);
  block_end unwritable_character(char **in, std::size_t *left, unsigned long long offset,
                                 const std::string &name, file_result *result);
  bool escape_incomplete(const char *bytes, std::size_t len);
  bool set_flags(int flags);
  bool drain();
  bool flush_handle(const std::string &name);
  void report_sink_failure(const std::string &name, file_result *result);
  unsigned long long position_of(const char *p, unsigned long long offset) const;

  stream_setup setup_;
  int base_flags_;
  output_sink &sink_;
  std::size_t block_size_;
  std::vector<char> in_;
  std::vector<char> out_;
  char *out_ptr_;
  std::size_t out_room_;
  std::vector<char> probe_out_;
  std::vector<std::size_t> unwritable_;  // see find_unwritable
  std::size_t next_unwritable_ = 0;
  // Per file.
  input_source *source_ = nullptr;
  char_stats illegal_;
  char_stats unwritable_stats_;
};

}  // namespace big5p_iconv

#endif
