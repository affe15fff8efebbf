/*
 * Runs each basic-plane code point through the codec's own conversion and writer, so table lookups
 * give the codec's bytes.
 */
#include "python/src/encode_table.h"

#include "encodings/BIG5+_ops.h"
#include "generic_iconv/generic_iconv.h"

namespace big5plus_py {

void fill_encode_table(encode_table *table) {
  generic_iconv_state writer{};
  for (uint32_t code_point = 0; code_point < 0x10000; ++code_point) {
    unsigned char *slot = table->bytes[code_point];
    // Zeroed first because a rejected code point writes nothing and ASCII fills only the first
    // byte.
    slot[0] = slot[1] = 0;
    uint32_t inc = 0;
    if (big5p_codec::ucs4_to_big5p_inc(&inc, &code_point, sizeof code_point) > 0)
      big5p_codec::output_big5p_char(&writer, inc, slot, 2);
  }
}

}  // namespace big5plus_py
