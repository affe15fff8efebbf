// Prints every row of the compiled mapping table as "CODE VALUE" in
// upper-case hex, one row a line, in table order.
#include <cstdio>

#include "encodings/big5p_unicode_tab.h"

int main() {
  for (const big5p_unicode_entry &row : big5p_unicode_tab)
    std::printf("%04X %04X\n", static_cast<unsigned>(row.big5p), static_cast<unsigned>(row.ucs4));
  return std::fflush(stdout) == 0 ? 0 : 1;
}
