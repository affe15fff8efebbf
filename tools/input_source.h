// Where the text a conversion module reads comes from: an input file as it
// is, or a file converted first by the system iconv (system_iconv_source.h).
#ifndef TOOLS_INPUT_SOURCE_H
#define TOOLS_INPUT_SOURCE_H

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace big5p_iconv {

// Characters or sequences of one kind met in a file: how many, and the
// first one's position in the file and description (hex bytes or U+XXXX).
struct char_stats {
  std::size_t count = 0;
  unsigned long long first_position = 0;
  std::string first;

  void add(unsigned long long position, const std::string &what) {
    if (count++ == 0 || position < first_position) {
      first_position = position;
      first = what;
    }
  }
  void add(const char_stats &other) {
    if (other.count == 0) return;
    const std::size_t n = count;
    add(other.first_position, other.first);
    count = n + other.count;
  }
};

class input_source {
 public:
  virtual ~input_source() = default;
  // Reads up to len (>= 1) bytes of the text into buf: the count, 0 at the
  // end of the text, -1 with errno set when the file cannot be read.
  virtual ssize_t read(char *buf, std::size_t len) = 0;
  // The position in the input file of the text's byte at offset (counted
  // from the first byte read), for messages. Asked only for bytes of the
  // last two reads.
  virtual unsigned long long position(unsigned long long offset) const { return offset; }

  // What a source that converts found on its own: illegal input in its
  // encoding, and characters the target cannot write.
  virtual char_stats illegal() const { return {}; }
  virtual char_stats unwritable() const { return {}; }
  // Whether something to report in the exit status was found, and whether
  // the source stopped before the end of the file.
  virtual bool trouble() const { return false; }
  virtual bool stopped() const { return false; }
  // What to report once the text before the end of the source has been
  // converted (why it stopped, or an incomplete character), or "".
  virtual const std::string &end_message() const {
    static const std::string none;
    return none;
  }
};

// A file read as it is. A pipe is enlarged to PIPE_ROOM bytes where the
// system allows it, so that its writer can go on writing while a block is
// converted instead of waking the converter for every 64 KiB.
class fd_source : public input_source {
 public:
  static constexpr int PIPE_ROOM = 1 << 20;

  explicit fd_source(int fd);
  ssize_t read(char *buf, std::size_t len) override;

 private:
  int fd_;
};

}  // namespace big5p_iconv

#endif
