// A buffer of bytes whose allocation leaves them uninitialised, so that its
// pages are touched only as they are used: a small input does not pay for
// zeroing the whole of a large block (a page fault per 4 KiB).
#ifndef TOOLS_BYTE_BUFFER_H
#define TOOLS_BYTE_BUFFER_H

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace big5p_iconv {

template <typename T>
struct uninitialised_allocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = uninitialised_allocator<U>;
  };
  uninitialised_allocator() = default;
  template <typename U>
  uninitialised_allocator(const uninitialised_allocator<U> &) noexcept {}

  // Value-initialisation (what vector(n) asks for) becomes default
  // initialisation: nothing is written.
  template <typename U>
  void construct(U *p) noexcept {
    ::new (static_cast<void *>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

using byte_buffer = std::vector<char, uninitialised_allocator<char>>;

}  // namespace big5p_iconv

#endif
