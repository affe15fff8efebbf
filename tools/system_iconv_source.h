// An input file in any encoding the system iconv knows, converted to the
// UCS-2BE text that a UCS-2BE%<target> module reads (big5p-iconv -f UTF-8
// -t BIG5+).
//
// The system iconv converts to UCS-4BE one character per call, so that the
// position of every character in the file is known for messages. What it
// cannot convert is handled here under the converter's policy, as the
// module handles its own input: illegal input (a byte at a time) and an
// incomplete character at the end of the file, and characters beyond
// U+FFFF, which UCS-2 cannot carry and the target cannot write.
#ifndef TOOLS_SYSTEM_ICONV_SOURCE_H
#define TOOLS_SYSTEM_ICONV_SOURCE_H

#include <iconv.h>

#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "tools/input_source.h"
#include "tools/policy.h"

namespace big5p_iconv {

class system_iconv_source : public input_source {
 public:
  // cd: the system iconv's handle from the file's encoding to UCS-4BE,
  // reset here and not closed. name and target are used in messages.
  system_iconv_source(int fd, iconv_t cd, const policy &pol, std::string name, std::string target,
                      std::size_t buffer_size);

  ssize_t read(char *buf, std::size_t len) override;
  unsigned long long position(unsigned long long offset) const override;
  char_stats illegal() const override { return illegal_; }
  char_stats unwritable() const override { return unwritable_; }
  bool trouble() const override { return trouble_; }
  bool stopped() const override { return stopped_; }
  const std::string &end_message() const override { return end_message_; }

 private:
  // Converts until at least want bytes are pending or the file ends.
  // False when the file cannot be read (errno set).
  bool produce(std::size_t want);
  bool fill_raw();
  void emit_unit(unsigned unit, unsigned long long position);
  void emit_ascii(const std::string &text, unsigned long long position);
  void emit_code_point(char32_t cp, unsigned long long position);
  void illegal_byte(unsigned long long position, bool at_end);

  int fd_;
  iconv_t cd_;
  policy policy_;
  std::string name_;
  std::string target_;
  std::vector<char> raw_;  // bytes read from the file and not yet converted
  std::size_t raw_start_ = 0;
  std::size_t raw_end_ = 0;
  unsigned long long raw_position_ = 0;  // file position of raw_[raw_start_]
  std::size_t offer_ = 16;               // input offered to the next call
  bool eof_ = false;
  bool done_ = false;
  std::string pending_;              // UCS-2BE not yet handed out
  unsigned long long produced_ = 0;  // bytes of text produced so far
  unsigned long long handed_ = 0;    // bytes of text handed out so far
  // (text offset, file position) of each character produced lately.
  std::deque<std::pair<unsigned long long, unsigned long long>> positions_;
  char_stats illegal_;
  char_stats unwritable_;
  std::string end_message_;
  bool trouble_ = false;
  bool stopped_ = false;
};

}  // namespace big5p_iconv

#endif
