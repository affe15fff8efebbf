#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the installed tree:
# the converter converts the sample both ways with the installed modules,
# the manual page renders, a program builds against the host library
# through pkg-config and converts through it, and where the build made the
# ICU converter, uconv (ICU_DATA) and a program calling ucnv_openPackage
# read BIG5+ with the installed big5plus.cnv.
# Usage: install_tree_test.sh BUILD_DIR SOURCE_DIR PREFIX LIBDIR CXX [CXXFLAGS]
set -euo pipefail
build=$1 src=$2 prefix=$3 libdir=$4 cxx=$5 cxxflags=${6:-}
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

DESTDIR="$dest" cmake --install "$build" >/dev/null
root="$dest$prefix"
for f in bin/big5p-iconv "$libdir/libbig5p_host.a" include/big5p/host.h \
         "$libdir/pkgconfig/big5p-host.pc" share/man/man1/big5p-iconv.1 \
         "$libdir/iconv/BIG5+%UCS-2BE.so" "$libdir/iconv/UCS-2BE%BIG5+.so"; do
  [ -f "$root/$f" ] || { echo "not installed: $f"; exit 1; }
done

# The installed converter's default module directory is the installed one.
env -u BIG5P_MODULE_DIR "$root/bin/big5p-iconv" --help | grep -F "$prefix/$libdir/iconv" >/dev/null ||
  { echo "default module directory is not $prefix/$libdir/iconv"; exit 1; }
export BIG5P_MODULE_DIR="$root/$libdir/iconv"
"$root/bin/big5p-iconv" -t UCS-2BE "$src/samples/sample.big5p" | cmp - "$src/samples/sample.ucs2be"
# Without -t, the locale's character set.
LC_ALL=C.UTF-8 "$root/bin/big5p-iconv" "$src/samples/sample.big5p" | cmp - "$src/samples/sample.utf8"
"$root/bin/big5p-iconv" -f UCS-2BE -t BIG5+ "$src/samples/sample.ucs2be" | cmp - "$src/samples/sample.big5p"

LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/share/man/man1/big5p-iconv.1" | grep 'big5p-iconv' >/dev/null

export PKG_CONFIG_PATH="$root/$libdir/pkgconfig"
[ "$(pkg-config --variable=moduledir big5p-host)" = "$prefix/$libdir/iconv" ] ||
  { echo "pkg-config moduledir is wrong"; exit 1; }
export PKG_CONFIG_SYSROOT_DIR="$dest"  # the flags point into the staged tree
# shellcheck disable=SC2046
"$cxx" -std=c++17 $cxxflags "$src/tests/package/use_host.cpp" -o "$dest/use_host" $(pkg-config --cflags --libs big5p-host)
[ "$("$dest/use_host" A440)" = "4E00" ] || { echo "program built with pkg-config did not convert"; exit 1; }

if compgen -G "$build/lib/icu/*/big5plus.cnv" >/dev/null; then
  icu_dir="$root/share/big5p-iconv/icu"
  cnv=$(compgen -G "$icu_dir/*/big5plus.cnv") || { echo "not installed: big5plus.cnv"; exit 1; }
  if command -v uconv >/dev/null; then
    ICU_DATA="$icu_dir" uconv -f big5plus -t UTF-8 "$src/samples/sample.big5p" |
      cmp - "$src/samples/sample.utf8"
  fi
  if pkg-config --exists icu-uc; then
    cat >"$dest/use_icu.cpp" <<'CPP'
#include <unicode/ucnv.h>
#include <cstdio>
int main(int, char **argv) {
  UErrorCode error = U_ZERO_ERROR;
  UConverter *cnv = ucnv_openPackage(argv[1], "big5plus", &error);
  UChar out[4];
  const int32_t n = U_SUCCESS(error) ? ucnv_toUChars(cnv, out, 4, "\x81\x40", 2, &error) : 0;
  if (U_FAILURE(error) || n != 1) {
    std::fprintf(stderr, "%s\n", u_errorName(error));
    return 1;
  }
  ucnv_close(cnv);
  std::printf("%04X\n", out[0]);
  return 0;
}
CPP
    icu_flags=$(env -u PKG_CONFIG_SYSROOT_DIR pkg-config --cflags --libs icu-uc)
    # shellcheck disable=SC2086
    "$cxx" -std=c++17 $cxxflags "$dest/use_icu.cpp" -o "$dest/use_icu" $icu_flags
    [ "$(env -u ICU_DATA "$dest/use_icu" "$(dirname "$cnv")")" = "8488" ] ||
      { echo "ucnv_openPackage did not read BIG5+ with $cnv"; exit 1; }
  fi
fi
echo "installed tree works"
