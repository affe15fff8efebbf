// Where the module's output goes: straight to the output file (the default
// target, the module's own bytes), or through the system iconv from UCS-2BE
// to another encoding first.
#ifndef TOOLS_OUTPUT_SINK_H
#define TOOLS_OUTPUT_SINK_H

#include <iconv.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tools/fd_output.h"

namespace big5p_iconv {

// Characters that the target encoding cannot represent and that were dropped.
struct dropped_characters {
  std::size_t count = 0;
  unsigned first = 0;  // the first one's code point
};

class output_sink {
 public:
  virtual ~output_sink() = default;
  // Takes bytes the module wrote. Returns false
  // when nothing more can be written: either the output failed (already
  // reported) or a character cannot be written in the target encoding
  // (data_error() says which).
  virtual bool put(const char *data, std::size_t len) = 0;
  // At the end of all input: writes what the target encoding still holds.
  virtual bool finish() = 0;
  // Characters dropped since the last call (with -c).
  virtual dropped_characters take_dropped() { return {}; }
  // Why the last put() or finish() failed, when the output itself did not.
  const std::string &data_error() const { return data_error_; }

 protected:
  std::string data_error_;
};

// The module's bytes as they are.
class raw_sink : public output_sink {
 public:
  explicit raw_sink(fd_output &out) : out_(out) {}
  bool put(const char *data, std::size_t len) override { return out_.write(data, len); }
  bool finish() override { return true; }

 private:
  fd_output &out_;
};

// UCS-2BE converted to tocode by the system iconv, streaming through a buffer
// of bounded size. A character the target cannot represent stops the output
// unless drop_unrepresentable is set.
class system_iconv_sink : public output_sink {
 public:
  // cd: the system iconv's handle from UCS-2BE to tocode; the sink closes it.
  system_iconv_sink(fd_output &out, iconv_t cd, std::string tocode, bool drop_unrepresentable,
                    std::size_t buffer_size);
  ~system_iconv_sink() override;
  system_iconv_sink(const system_iconv_sink &) = delete;
  system_iconv_sink &operator=(const system_iconv_sink &) = delete;

  bool put(const char *data, std::size_t len) override;
  bool finish() override;
  dropped_characters take_dropped() override;

 private:
  bool convert_pending();

  fd_output &out_;
  iconv_t cd_;
  std::string tocode_;
  bool drop_;
  std::vector<char> pending_;  // UCS-2BE not yet converted (an incomplete unit at most)
  std::vector<char> buffer_;   // the target encoding's bytes before they are written
  dropped_characters dropped_;
};

}  // namespace big5p_iconv

#endif
