/* A stand-in for the optional transliteration module: a shared object that
 * exports "transliterate", so that the benchmark can measure what loading
 * such a module at every open costs. */
int transliterate(void);

int transliterate(void) { return 0; }
