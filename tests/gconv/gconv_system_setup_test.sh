#!/usr/bin/env bash
# The system-wide set-up as the README describes it: a link to the installed
# BIG5PLUS.so in the system gconv directory, the installed gconv-modules as a
# fragment in its gconv-modules.d, then iconvconfig; then iconv without
# GCONV_PATH (the C library then reads only the cache, and the steps it
# builds carry no file names); and the removal. It runs in a private mount
# namespace over a private copy of the system gconv directory, so the system
# itself is not touched and what others do to it meanwhile (another run's
# tests, a package manager's iconvconfig, an installed package of ours) does
# not change what this test sees: the copy starts as the C library's
# directory alone, any file of ours taken out and its cache rebuilt. Skipped
# (exit 77) where no mount namespace can be made.
# Usage: gconv_system_setup_test.sh BUILD_DIR LIBDIR
set -euo pipefail
build=$1 libdir=$2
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
cmake --install "$build" --prefix "$work/prefix" >/dev/null
# A real copy: links into the system directory would point at themselves
# once the copy is mounted over it.
cp -a "$system_dir/." "$work/system-copy/"
rm -f "$work/system-copy/BIG5PLUS.so" "$work/system-copy/gconv-modules.d/big5plus.conf"
printf 'A\xa4\x40\x81\x40\xfe\xfe\n' >"$work/text.big5p"
printf 'A\xe4\xb8\x80\xe8\x92\x88\xef\xbf\xbd\n' >"$work/text.utf8"
printf 'AB\xa4\x40' >"$work/latin1-stop.big5p"

export work system_dir libdir
env -u GCONV_PATH unshare --mount --propagation private "${as_root[@]}" bash -euo pipefail -c '
  fail() { echo "FAIL: $*"; exit 1; }
  mount --bind "$work/system-copy" "$system_dir"
  iconvconfig  # the C library alone, whatever the cache held when it was copied
  ! iconv -f BIG5PLUS -t UTF-8 "$work/text.big5p" >/dev/null 2>&1 || fail "found in the C library alone"
  mkdir -p "$system_dir/gconv-modules.d"
  ln -s "$work/prefix/$libdir/gconv/BIG5PLUS.so" "$system_dir/BIG5PLUS.so"
  cp "$work/prefix/$libdir/gconv/gconv-modules" "$system_dir/gconv-modules.d/big5plus.conf"
  # Until the cache is rebuilt, the fragment is not read.
  ! iconv -f BIG5PLUS -t UTF-8 "$work/text.big5p" >/dev/null 2>&1 || fail "found before iconvconfig"
  iconvconfig
  iconv -f BIG5PLUS -t UTF-8 "$work/text.big5p" | cmp - "$work/text.utf8" || fail "UTF-8"
  iconv -f BIG5-PLUS -t UTF-16LE "$work/text.big5p" |
    cmp - <(iconv -f UTF-8 -t UTF-16LE "$work/text.utf8") || fail "UTF-16LE, a loaded next step"
  # Writing BIG5+, and both of its steps in one chain (the first one then
  # calls the second, found without a file name).
  printf "A\xe4\xb8\x80\xe8\x92\x88\n" | iconv -f UTF-8 -t BIG5PLUS |
    cmp - <(printf "A\xa4\x40\x81\x40\n") || fail "UTF-8 to BIG5PLUS"
  iconv -c -f BIG5PLUS -t BIG5-PLUS "$work/text.big5p" |
    cmp - <(printf "A\xa4\x40\x81\x40\n") || fail "BIG5PLUS to BIG5-PLUS"
  set +e
  message=$(iconv -f BIG5PLUS -t ISO-8859-1 "$work/latin1-stop.big5p" 2>&1 >/dev/null)
  set -e
  [[ $message == *"position 2"* ]] || fail "unmappable character: $message"

  rm "$system_dir/BIG5PLUS.so" "$system_dir/gconv-modules.d/big5plus.conf"
  iconvconfig
  ! iconv -f BIG5PLUS -t UTF-8 "$work/text.big5p" >/dev/null 2>&1 || fail "found after removal"
'
echo "system-wide set-up works"
