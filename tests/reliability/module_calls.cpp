/*
 * Wraps the raw entry points so that each call yields a call_outcome holding its own copies, which
 * stay valid after the buffers are freed. The iconv calls measure progress by how far the module
 * moved the pointers, the one-shot call by the counts it left.
 */
#include "tests/reliability/module_calls.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "tests/support/module_loader.h"

namespace big5p_reliability {

namespace {

constexpr size_t FAILED = static_cast<size_t>(-1);

// A heap block of exactly the given size; never a null pointer.
std::unique_ptr<char[]> exact_block(const std::string &content, size_t size) {
  // An array of size zero still has a non-null address, so empty input is not mistaken for the
  // null input that asks for a reset. size must be at least the content's length.
  std::unique_ptr<char[]> block(new char[size]);
  if (!content.empty()) std::memcpy(block.get(), content.data(), content.size());
  return block;
}

// Bytes written before a failure are kept, so partial output can be compared. On success error is
// set to 0, because errno may hold an older value.
call_outcome outcome_of(size_t result, int error, const char *out, const char *out_end,
                        size_t consumed) {
  const bool failed = result == FAILED;
  return {failed, failed ? error : 0, std::string(out, static_cast<size_t>(out_end - out)),
          consumed, failed ? 0 : result};
}

}  // namespace

const char *module_file(big5p_reference::direction d) {
  switch (d) {
    case big5p_reference::direction::forward:
      return big5p_test::FORWARD_MODULE;
    case big5p_reference::direction::reverse:
      return big5p_test::REVERSE_MODULE;
    case big5p_reference::direction::big5p_to_utf8:
      return big5p_test::BIG5P_UTF8_MODULE;
    case big5p_reference::direction::utf8_to_big5p:
      break;
  }
  return big5p_test::UTF8_BIG5P_MODULE;
}

const big5p_test::entry_points &module_of(big5p_reference::direction d) {
  return big5p_test::loaded_module(module_file(d));
}

// module_ is declared before cd_, so it is bound before it is used to open. When the constructor
// throws, the destructor does not run and close never receives the failed handle.
handle::handle(uint32_t flags, big5p_reference::direction d)
    : module_(module_of(d)), cd_(module_.open_attr(static_cast<int>(flags), nullptr)) {
  if (cd_ == reinterpret_cast<void *>(-1)) throw std::runtime_error("cannot open a handle");
}

handle::~handle() { module_.close(cd_); }

// The handle is const here, yet the module keeps state behind it between calls, so the order of
// convert and flush matters.
call_outcome convert(const handle &cd, const std::string &input, size_t room) {
  const auto in = exact_block(input, input.size());
  const auto out = exact_block("", room);
  char *in_ptr = in.get();
  size_t in_left = input.size();
  char *out_ptr = out.get();
  size_t out_left = room;
  const size_t result = cd.module().iconv(cd.get(), &in_ptr, &in_left, &out_ptr, &out_left);
  // errno is read as an argument, before outcome_of builds a string that could change it.
  return outcome_of(result, errno, out.get(), out_ptr, static_cast<size_t>(in_ptr - in.get()));
}

call_outcome flush(const handle &cd, size_t room) {
  const auto out = exact_block("", room);
  char *out_ptr = out.get();
  size_t out_left = room;
  // Null input with a real output pointer asks for the held text to be written.
  const size_t result = cd.module().iconv(cd.get(), nullptr, nullptr, &out_ptr, &out_left);
  return outcome_of(result, errno, out.get(), out_ptr, 0);
}

call_outcome convert_one_shot(const std::string &input, size_t room, int str_flags,
                              big5p_reference::direction d) {
  const auto in = exact_block(input, input.size());
  const auto out = exact_block("", room);
  size_t in_left = input.size();
  size_t out_left = room;
  const size_t result = module_of(d).iconvstr(in.get(), &in_left, out.get(), &out_left, str_flags);
  // The pointers are passed by value and cannot show progress. With room 40 and out_left 38, 2
  // bytes were written.
  return outcome_of(result, errno, out.get(), out.get() + (room - out_left),
                    input.size() - in_left);
}

}  // namespace big5p_reliability
