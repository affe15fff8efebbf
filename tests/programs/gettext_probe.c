/* Prints the translation of "one" in the text domain "demo", with the
 * catalogues under argv[1], through the C library's gettext in the locale
 * of the environment; argv[2], when given, is the codeset asked for with
 * bind_textdomain_codeset. */
#include <libintl.h>
#include <locale.h>
#include <stdio.h>

int main(int argc, char **argv) {
  if (argc < 2 || !setlocale(LC_ALL, "")) {
    fprintf(stderr, "usage: gettext_probe CATALOGUE_DIR [CODESET] (in a locale that exists)\n");
    return 2;
  }
  bindtextdomain("demo", argv[1]);
  if (argc > 2) bind_textdomain_codeset("demo", argv[2]);
  textdomain("demo");
  fputs(gettext("one"), stdout);
  return 0;
}
