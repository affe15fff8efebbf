// Memory that ends right before a page the process may not touch
// (PROT_NONE), as a caller's mapped file that ends at a page boundary does:
// reading or writing one byte past its end faults at once, in every build
// and without a sanitizer.
#ifndef TESTS_SUPPORT_PAGE_END_H
#define TESTS_SUPPORT_PAGE_END_H

#include <cstddef>

namespace page_end {

class buffer {
 public:
  // At least capacity bytes, then the unreadable page.
  explicit buffer(size_t capacity);
  ~buffer();
  buffer(const buffer &) = delete;
  buffer &operator=(const buffer &) = delete;

  // The last n bytes before the unreadable page (n <= capacity()).
  char *last(size_t n) const;
  size_t capacity() const { return usable_; }

 private:
  char *base_;
  size_t usable_;
  size_t page_;
};

}  // namespace page_end

#endif
