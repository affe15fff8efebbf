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
#ifndef TOOLS_STREAM_CONVERTER_H
#define TOOLS_STREAM_CONVERTER_H

#include <cstddef>
#include <string>
#include <vector>

#include "big5p/host.h"
#include "tools/output_sink.h"

namespace big5p_iconv {

struct file_result {
  bool trouble = false;  // something to report in the exit status
  bool stop = false;     // no further input can be converted
};

class stream_converter {
 public:
  // cd: a handle whose flag word already holds restore_bits. illegal_policy:
  // 0 (stop at illegal input) or one ILLEGAL_* policy bit.
  stream_converter(big5p::host::handle cd, int restore_bits, int illegal_policy, output_sink &sink,
                   std::size_t buffer_size);

  // Converts everything readable from fd; name is used in messages.
  file_result convert(int fd, const std::string &name);

 private:
  enum class block_end { need_input, stop };
  struct illegal_stats {
    std::size_t count = 0;
    unsigned long long first_offset = 0;
    std::string first_bytes;
  };

  block_end convert_block(char **in, std::size_t *left, unsigned long long offset,
                          const std::string &name, file_result *result, illegal_stats *stats);
  // Applies flags to the one illegal sequence at in (see above), writing its
  // replacement at *out. Returns the sequence's length, 0 if none was found.
  std::size_t consume_illegal(char *in, std::size_t left, int flags, char **out, std::size_t *room);
  bool set_flags(int flags);
  bool drain();
  bool flush_handle(const std::string &name);
  void report_sink_failure(const std::string &name, file_result *result);

  big5p::host::handle cd_;
  int restore_bits_;
  int policy_;
  output_sink &sink_;
  std::size_t block_size_;
  std::vector<char> in_;
  std::vector<char> out_;
  char *out_ptr_;
  std::size_t out_room_;
};

}  // namespace big5p_iconv

#endif
