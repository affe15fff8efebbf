// Driving a conversion handle the way a POSIX caller does: input arrives in
// pieces, each call gets the bytes not consumed yet plus the next piece and
// some output room, and the stream ends with a flushing reset.
#ifndef TESTS_SUPPORT_PIECEWISE_H
#define TESTS_SUPPORT_PIECEWISE_H

#include <cstddef>
#include <functional>
#include <string>

#include "tests/support/entry_points.h"

namespace big5p_test {

struct stream_result {
  std::string output;  // everything written, the final flush included
  int error;           // 0, or EILSEQ / EINVAL that ended the input
  size_t consumed;     // input bytes consumed
  bool flush_failed;   // the final flushing reset returned -1
};

// Converts input through cd. next_piece() gives the size of the next piece of
// input to deliver and next_room() the output room of the next call; a call
// that consumes and writes nothing for lack of room is repeated with twice
// the room. The stream ends at EILSEQ, at the end of the input (with success
// or EINVAL), and then flushes with ample room.
stream_result convert_stream(const entry_points &ep, void *cd, const std::string &input,
                             const std::function<size_t()> &next_piece,
                             const std::function<size_t()> &next_room);

// The same input in one call with ample room, then a flushing reset.
stream_result convert_whole(const entry_points &ep, void *cd, const std::string &input);

}  // namespace big5p_test

#endif
