// Translating held from-incs, and writing them as text.
#include <cassert>
#include <cerrno>

#include "generic_iconv/generic_iconv_driver.h"

// Held codes leave the handle here: they are translated as one list, written with a single call,
// and removed from restore_buf only once that write has succeeded. Both writers share this path,
// one for a chosen number of leading codes and one for all of them.
size_t incs_to_incs(generic_iconv_state *st, uint32_t *to_incs, const uint32_t *from_incs,
                    size_t count) {
  size_t out_count = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t ucs4[GENERIC_ICONV_MAX_UCS4];
    uint64_t ucs4_len = 0;
    int ret_len = st->from_enc->inc_to_ucs4(ucs4, &ucs4_len, from_incs[i]);
    assert(ret_len > 0);
    ret_len = st->to_enc->ucs4_to_inc(to_incs + out_count, ucs4, ucs4_len);
    assert(ret_len > 0);
    // The encoder reports bytes while out_count counts elements, so a return of 8 moves the next
    // write position on by 2.
    out_count += static_cast<size_t>(ret_len) / sizeof(uint32_t);
  }
  return out_count * sizeof(uint32_t);
}

bool generic_iconv_write_held(generic_iconv_state *st, size_t count, char *&out, size_t &out_left) {
  assert(count <= st->restore_buf_len);
  uint32_t incs[GENERIC_ICONV_MAX_TO_INCS];
  const size_t bytes = incs_to_incs(st, incs, st->restore_buf, count);
  generic_iconv_write_incs<generic_iconv_runtime_ops>(st, incs, bytes / sizeof(uint32_t), out,
                                                      out_left);
  if (st->_errno != 0) return false;
  const size_t rest = st->restore_buf_len - count;
  // With 5 codes held and count 2, codes 2 to 4 move to places 0 to 2; going upwards reads each
  // code before it is overwritten.
  for (size_t i = 0; i < rest; ++i) st->restore_buf[i] = st->restore_buf[count + i];
  st->restore_buf_len = rest;
  return true;
}

bool generic_iconv_write_orphaned_held(generic_iconv_state *st, char *&out, size_t &out_left) {
  // While a restoration bit is set, the held codes may still grow into a string, so they stay.
  if (st->restore_buf_len == 0 || (st->conv_flags & GENERIC_ICONV_RESTORE_BITS) != 0) return true;
  return generic_iconv_write_held(st, st->restore_buf_len, out, out_left);
}
