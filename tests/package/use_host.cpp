// A program built against an installed host library through pkg-config:
// converts the BIG5+ character whose two bytes are given in hex (e.g. A440)
// to UCS-2BE and prints the result in hex (4E00). The install tests build it.
#include <big5p/host.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  if (argc != 2 || std::strlen(argv[1]) != 4) {
    std::fprintf(stderr, "usage: use_host HEX4\n");
    return 2;
  }
  const unsigned long code = std::strtoul(argv[1], nullptr, 16);
  auto cd = big5p::host::iconv_open("UCS-2BE", "BIG5+");
  if (cd == big5p::host::failed_handle()) {
    std::fprintf(stderr, "%s\n", big5p::host::last_error());
    return 1;
  }
  char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}, out[4];
  char *ip = in, *op = out;
  size_t il = sizeof(in), ol = sizeof(out);
  if (big5p::host::iconv(cd, &ip, &il, &op, &ol) != 0) return 1;
  big5p::host::iconv_close(cd);
  std::printf("%02X%02X\n", static_cast<unsigned char>(out[0]), static_cast<unsigned char>(out[1]));
  return 0;
}
