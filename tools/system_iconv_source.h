// An input file in any encoding the system iconv knows, converted to the
// UCS-2BE text that a UCS-2BE%<target> module reads (big5p-iconv -f UTF-16
// -t BIG5+).
//
// The system iconv converts to UCS-4BE one character per call, so that the
// position and the bytes of every character in the file are known for
// messages and escapes. What the module could only see as UCS-2BE text is
// handled here, under the converter's policy, with the file's own bytes:
// illegal input (a sequence as long as the system iconv's decoder steps over
// it), an incomplete character at the end of the file, and characters the
// target cannot write (beyond U+FFFF, which UCS-2 cannot carry, and those
// the target has no code for). The module then meets only text it writes.
//
// Some decoders hold a character back until the next one shows that no
// combining mark follows (CP1258, CP1255, TCVN5712-1): the held character
// keeps the position and bytes it was read at, is written out before any
// illegal input that follows it, and is flushed at the end of the file.
#ifndef TOOLS_SYSTEM_ICONV_SOURCE_H
#define TOOLS_SYSTEM_ICONV_SOURCE_H

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "tools/input_source.h"
#include "tools/local_pairs.h"
#include "tools/policy.h"

namespace big5p_iconv {

class system_iconv_source : public input_source {
 public:
  // cd: the system iconv's handle from fromcode to UCS-4BE, reset here and
  // not closed. pair: the module's pair (UCS-2BE to the target), which says
  // what the target writes. name and target are used in messages.
  system_iconv_source(int fd, iconv_t cd, const std::string &fromcode, const local_pair &pair,
                      const policy &pol, std::string name, std::string target,
                      std::size_t buffer_size);
  ~system_iconv_source() override;
  system_iconv_source(const system_iconv_source &) = delete;
  system_iconv_source &operator=(const system_iconv_source &) = delete;

  ssize_t read(char *buf, std::size_t len) override;
  unsigned long long position(unsigned long long offset) const override;
  char_stats illegal() const override { return illegal_; }
  char_stats unwritable() const override { return unwritable_; }
  bool trouble() const override { return trouble_; }
  bool stopped() const override { return stopped_; }
  const std::string &end_message() const override { return end_message_; }

 private:
  // Where a character came from in the file: its position and its bytes
  // (kept inline: one is made for every character).
  struct origin {
    unsigned long long position = 0;
    std::uint8_t length = 0;  // of bytes
    bool whole = true;        // all its bytes are in bytes
    // Its bytes have been escaped for one of the code points the decoder
    // wrote for them (a character it reads as two): not again for another.
    bool escaped = false;
    std::array<unsigned char, 28> bytes{};

    // Whether it stands for input (bytes kept or not).
    bool took_input() const { return length > 0 || !whole; }
    void append(const unsigned char *p, std::size_t n) {
      if (n > bytes.size() - length) {
        whole = false;
        return;
      }
      std::memcpy(bytes.data() + length, p, n);
      length = static_cast<std::uint8_t>(length + n);
    }
  };

  // Converts until at least want bytes are pending or the file ends.
  // False when the file cannot be read (errno set).
  bool produce(std::size_t want);
  bool fill_raw();
  // Takes the code points of one call of the decoder, which consumed the
  // input `taken` (at its position).
  void take_output(const unsigned char *out, std::size_t count, const origin &taken);
  // Writes out the character the decoder holds back, if any.
  void flush_held();
  // Whether the decoder, from its initial state, holds back the character
  // in bytes (writes nothing for it until more input or a flush).
  bool holds_back(const origin &c);
  // The length of the illegal sequence at the start of the raw input, as
  // the decoder steps over it; 0 when more input is needed to tell.
  std::size_t illegal_length();
  void catch_up_skipper();
  void reset_skipper();
  void emit_unit(unsigned unit, unsigned long long position);
  void emit_ascii(const std::string &text, unsigned long long position);
  void emit_code_point(char32_t cp, origin &from);
  bool target_writes(char32_t cp);
  void illegal_sequence(std::size_t len, bool at_end);

  int fd_;
  iconv_t cd_;
  // The same decoder with //IGNORE, fed the same input: it steps over
  // illegal input by the decoder's own length, which says how long the
  // sequence is. (iconv_t)-1 when it cannot be opened.
  iconv_t skipper_;
  unsigned long long skipper_position_ = 0;  // file position it has read up to
  // A decoder of its own, for asking whether a character is held back.
  iconv_t prober_;
  std::array<std::int8_t, 256> held_byte_{};  // holds_back() of single bytes: 0 unknown
  const local_pair &pair_;
  std::vector<std::uint8_t> writes_;  // target_writes() of BMP code points: 0 unknown
  policy policy_;
  std::string name_;
  std::string target_;
  std::vector<char> raw_;  // bytes read from the file and not yet converted
  std::size_t raw_start_ = 0;
  std::size_t raw_end_ = 0;
  unsigned long long raw_position_ = 0;  // file position of raw_[raw_start_]
  std::size_t offer_ = 1;                // input offered to the next call
  bool eof_ = false;
  bool done_ = false;
  bool holding_ = false;  // the decoder holds back the character read at held_
  origin held_;
  origin last_;                      // of the last character written out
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
