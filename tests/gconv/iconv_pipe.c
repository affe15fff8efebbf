/* A caller of the system iconv(3): converts standard input to standard
 * output the way a careful program does, with an output buffer and input
 * pieces of chosen sizes, and reports how the conversion ended.
 *
 *   iconv_pipe [-o OUTBUF] [-i INPIECE] [-c] FROM TO < input > output
 *
 * -o  bytes of output room per iconv() call (default 4096); the buffer
 *     starts at an odd address, so nothing may assume alignment.
 * -i  the input is handed over INPIECE bytes at a time (default: all at
 *     once); an incomplete character at the end of a piece is kept and
 *     offered again with the next piece.
 * -c  go on after EILSEQ when the call made progress (for TO//IGNORE,
 *     where iconv() reports skipped input after converting past it).
 *
 * After the input, a flushing reset writes what the descriptor still holds.
 * Exit status and last line on stderr:
 *   0  converted
 *   1  "EILSEQ at N"  (with -c: "EILSEQ reported", all input converted)
 *   2  "EINVAL at N"  incomplete character at the end of the input
 *   3  "E2BIG at N"   a character does not fit in OUTBUF at all
 *   4  "errno E at N" any other failure
 *   5  usage or iconv_open failure
 * N is the byte offset in the input where conversion stopped. */
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char *read_all(size_t *len) {
  size_t cap = 1 << 16;
  char *buf = malloc(cap);
  *len = 0;
  for (;;) {
    if (buf == NULL) return NULL;
    size_t got = fread(buf + *len, 1, cap - *len, stdin);
    *len += got;
    if (got == 0) return buf;
    if (*len == cap) {
      cap *= 2;
      buf = realloc(buf, cap);
    }
  }
}

static int finish(int status, const char *what, size_t offset) {
  fflush(stdout);
  fprintf(stderr, "%s at %zu\n", what, offset);
  return status;
}

int main(int argc, char **argv) {
  size_t outbuf_size = 4096;
  size_t piece = 0;
  int go_on_after_eilseq = 0;
  int opt;
  while ((opt = getopt(argc, argv, "o:i:c")) != -1) {
    if (opt == 'o')
      outbuf_size = strtoul(optarg, NULL, 10);
    else if (opt == 'i')
      piece = strtoul(optarg, NULL, 10);
    else if (opt == 'c')
      go_on_after_eilseq = 1;
    else
      return 5;
  }
  if (argc - optind != 2 || outbuf_size == 0) {
    fprintf(stderr, "usage: iconv_pipe [-o OUTBUF] [-i INPIECE] [-c] FROM TO\n");
    return 5;
  }
  iconv_t cd = iconv_open(argv[optind + 1], argv[optind]);
  if (cd == (iconv_t)-1) {
    fprintf(stderr, "iconv_open: %s\n", strerror(errno));
    return 5;
  }

  size_t len = 0;
  char *input = read_all(&len);
  char *storage = malloc(outbuf_size + 1);
  int status = 5;
  const char *what = NULL;
  size_t pos = 0; /* first byte not yet converted */
  if (input == NULL || storage == NULL) goto done;
  char *outbuf = storage + 1;
  if (piece == 0 || piece > len) piece = len;

  size_t offered = piece; /* bytes of input handed over so far */
  int eilseq_seen = 0;
  for (;;) {
    char *in = input + pos;
    size_t in_left = offered - pos;
    char *out = outbuf;
    size_t out_left = outbuf_size;
    size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    int error = errno;
    fwrite(outbuf, 1, (size_t)(out - outbuf), stdout);
    int progress = (size_t)(in - input) != pos || out != outbuf;
    pos = (size_t)(in - input);

    if (result != (size_t)-1 || (error == EINVAL && offered < len)) {
      if (offered == len) break;
      offered = offered + piece < len ? offered + piece : len;
      continue;
    }
    if (error == E2BIG) {
      if (progress) continue;
      status = 3, what = "E2BIG";
      goto done;
    }
    if (error == EINVAL) {
      status = 2, what = "EINVAL";
      goto done;
    }
    if (error == EILSEQ) {
      if (!go_on_after_eilseq || !progress) {
        status = 1, what = "EILSEQ";
        goto done;
      }
      eilseq_seen = 1;
      if (pos == offered) {
        if (offered == len) break;
        offered = offered + piece < len ? offered + piece : len;
      }
      continue;
    }
    fflush(stdout);
    fprintf(stderr, "errno %d at %zu\n", error, pos);
    status = 4;
    goto done;
  }

  for (;;) {
    char *out = outbuf;
    size_t out_left = outbuf_size;
    size_t result = iconv(cd, NULL, NULL, &out, &out_left);
    int error = errno;
    fwrite(outbuf, 1, (size_t)(out - outbuf), stdout);
    if (result != (size_t)-1) break;
    if (error != E2BIG || out == outbuf) {
      status = 4, what = "flush failed";
      goto done;
    }
  }
  status = 0;
  if (eilseq_seen) status = 1, what = "EILSEQ reported";

done:
  /* Everything is released on every way out, so that a leak checker sees
     only what the conversion itself keeps. */
  iconv_close(cd);
  free(storage);
  free(input);
  if (what != NULL) return finish(status, what, pos);
  return status;
}
