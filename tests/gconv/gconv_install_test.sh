#!/usr/bin/env bash
# The installed tree as a whole and its gconv parts, staged with DESTDIR
# under PREFIX: every part of the tree is in place, the system iconv
# converts through the staged gconv directory (GCONV_PATH) under both names,
# and the installed converter (through its own module) and the system iconv
# (through the installed gconv module) give the same bytes for the sample.
# Usage: gconv_install_test.sh BUILD_DIR SOURCE_DIR PREFIX LIBDIR MANDIR
set -euo pipefail
build=$1 src=$2 prefix=$3 libdir=$4 mandir=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A text with ASCII, Big5 and extension ideographs and a U+FFFD code.
printf 'BIG5+ \xa4\x40\xa4\xa4\xa4\xe5 \x81\x40\xfe\xfe\n' >"$work/text.big5p"
expected_utf8=$(printf 'BIG5+ \xe4\xb8\x80\xe4\xb8\xad\xe6\x96\x87 \xe8\x92\x88\xef\xbf\xbd\n' | od -An -tx1)

DESTDIR="$work/stage" cmake --install "$build" >/dev/null
root="$work/stage$prefix"
for f in bin/big5p-iconv "$mandir/man1/big5p-iconv.1" include/big5p/host.h \
         "$libdir/libbig5p_host.a" "$libdir/pkgconfig/big5p-host.pc" \
         "$libdir/iconv/BIG5+%UCS-2BE.so" \
         "$libdir/gconv/BIG5PLUS.so" "$libdir/gconv/gconv-modules"; do
  [ -f "$root/$f" ] || fail "not installed: $f"
done

got=$(GCONV_PATH="$root/$libdir/gconv" iconv -f BIG5PLUS -t UTF-8 "$work/text.big5p" | od -An -tx1)
[ "$got" = "$expected_utf8" ] || fail "iconv through the staged gconv directory: $got"
GCONV_PATH="$root/$libdir/gconv" iconv -f BIG5-PLUS -t UTF-16 "$work/text.big5p" >/dev/null ||
  fail "the alias BIG5-PLUS"
if [ -f "$src/samples/sample.big5p" ]; then
  BIG5P_MODULE_DIR="$root/$libdir/iconv" "$root/bin/big5p-iconv" -t UTF-8 "$src/samples/sample.big5p" \
    >"$work/converter.utf8" || fail "the installed converter"
  GCONV_PATH="$root/$libdir/gconv" iconv -f BIG5PLUS -t UTF-8 "$src/samples/sample.big5p" \
    >"$work/system.utf8" || fail "iconv on the sample"
  cmp "$work/converter.utf8" "$work/system.utf8" || fail "converter and system iconv differ"
fi

echo "installed tree works"
