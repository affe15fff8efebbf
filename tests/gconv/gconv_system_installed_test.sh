#!/usr/bin/env bash
# The tests that look at the system's gconv directory (gconv.system_setup and
# gconv.system_iconv.ModuleFileTest) on a system where BIG5PLUS is already
# installed system-wide, as the Debian package or the README's steps leave
# it: in a private mount namespace whose gconv directory is a copy with this
# build's module and fragment in it and its cache rebuilt. Both must pass
# there as they do on a clean system: they make their own private copy of
# the C library's directory instead of reading the live one. Skipped
# (exit 77) where no mount namespace can be made.
# Usage: gconv_system_installed_test.sh BUILD_DIR LIBDIR SOURCE_DIR PYTHON
# (with the environment of gconv.system_iconv.*)
set -euo pipefail
build=$1 libdir=$2 src=$3 python=$4
system_dir=""
for d in "/usr/lib/$(gcc -print-multiarch 2>/dev/null)/gconv" /usr/lib64/gconv /usr/lib/gconv; do
  if [ -f "$d/gconv-modules.cache" ]; then system_dir=$d; break; fi
done
[ -n "$system_dir" ] || { echo "SKIP: no system gconv cache"; exit 77; }
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
unshare --mount "${as_root[@]}" true 2>/dev/null || { echo "SKIP: no mount namespace"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$system_dir/." "$work/installed/"
cp "$BIG5P_GCONV_DIR/BIG5PLUS.so" "$work/installed/BIG5PLUS.so"
mkdir -p "$work/installed/gconv-modules.d"
cp "$BIG5P_GCONV_DIR/gconv-modules" "$work/installed/gconv-modules.d/big5plus.conf"
printf 'A\xa4\x40' >"$work/text.big5p"

export work system_dir build libdir src python
env -u GCONV_PATH unshare --mount --propagation private "${as_root[@]}" bash -euo pipefail -c '
  fail() { echo "FAIL: $*"; exit 1; }
  mount --bind "$work/installed" "$system_dir"
  iconvconfig
  iconv -f BIG5PLUS -t UTF-8 "$work/text.big5p" >/dev/null || fail "BIG5PLUS not installed here"
  bash "$src/tests/gconv/gconv_system_setup_test.sh" "$build" "$libdir" ||
    fail "gconv.system_setup with BIG5PLUS installed system-wide"
  GCONV_PATH=$BIG5P_GCONV_DIR "$python" "$src/tests/gconv/system_iconv_test.py" ModuleFileTest ||
    fail "ModuleFileTest with BIG5PLUS installed system-wide"
'
echo "the tests of the system directory pass with BIG5PLUS installed system-wide"
