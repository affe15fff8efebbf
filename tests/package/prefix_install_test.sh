#!/usr/bin/env bash
# `cmake --install BUILD --prefix DIR` into a temporary DIR other than the
# configured prefix: the installed pkg-config file names DIR's directories,
# and a program built through it links against DIR's host library and,
# pointed at the module directory pkg-config names, converts with DIR's
# modules (the built-in default is the configured prefix's).
# Usage: prefix_install_test.sh BUILD_DIR LIBDIR CXX
set -euo pipefail
build=$1 libdir=$2 cxx=$3
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/elsewhere
cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
unset PKG_CONFIG_SYSROOT_DIR
for v in prefix:"$prefix" libdir:"$prefix/$libdir" includedir:"$prefix/include" \
         moduledir:"$prefix/$libdir/iconv"; do
  got=$(pkg-config --variable="${v%%:*}" big5p-host)
  [ "$got" = "${v#*:}" ] || fail "pkg-config ${v%%:*} is $got, not ${v#*:}"
done
[ -f "$(pkg-config --variable=moduledir big5p-host)/BIG5+%UCS-2BE.so" ] || fail "no module in moduledir"
# shellcheck disable=SC2046
"$cxx" -std=c++17 "$(dirname "$0")/use_host.cpp" -o "$work/use_host" $(pkg-config --cflags --libs big5p-host) ||
  fail "a program built with pkg-config big5p-host"
got=$(BIG5P_MODULE_DIR=$(pkg-config --variable=moduledir big5p-host) "$work/use_host" 8140) ||
  fail "the program built with pkg-config did not convert"
[ "$got" = "8488" ] || fail "the program converted 8140 to $got"
echo "the pkg-config file of a --prefix installation names its directories"
