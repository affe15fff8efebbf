#!/usr/bin/env bash
# The Debian package from scripts/package.sh, installed with apt for real
# in a private mount namespace whose /usr, /var and /etc are overlays with a
# throwaway upper layer (the system itself is not touched): the package
# holds what it should, its stripped modules keep their exports, its
# installation makes the system iconv read and
# write BIG5PLUS without GCONV_PATH (the cache is rebuilt, again when the C
# library's package replaces it), the converter, the manual page, a
# program built with pkg-config against the host library and ICU's uconv
# with the ICU converter work; its removal (apt remove) takes BIG5PLUS away
# again, and after the purge nothing is left: no file of it, and the system
# iconv's cache byte for byte as before. Skipped (exit 77) without root or
# where no mount namespace or overlay can be made.
# Usage: deb_install_test.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
src=$1 package_build=$2
fail() { echo "FAIL: $*"; exit 1; }

system_dir=""
for d in "/usr/lib/$(gcc -print-multiarch 2>/dev/null)/gconv" /usr/lib64/gconv /usr/lib/gconv; do
  if [ -f "$d/gconv-modules.cache" ]; then system_dir=$d; break; fi
done
[ -n "$system_dir" ] || { echo "SKIP: no system gconv cache"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP: installing a package needs root"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/probe/upper" "$work/probe/work"
unshare --mount --propagation private mount -t overlay overlay \
  -o "lowerdir=/usr,upperdir=$work/probe/upper,workdir=$work/probe/work" /usr 2>/dev/null ||
  { echo "SKIP: no overlay in a private mount namespace"; exit 77; }

debs=$(BIG5P_NO_INSTALL_DEPS=1 BIG5P_JOBS=${BIG5P_JOBS:-2} "$src/scripts/package.sh" "$package_build" | tail -n 2)
deb=$(head -n 1 <<<"$debs") python_deb=$(tail -n 1 <<<"$debs")
[ -f "$deb" ] && [ -f "$python_deb" ] || fail "no packages: $debs"
name=$(dpkg-deb -f "$deb" Package) python_name=$(dpkg-deb -f "$python_deb" Package)
[ "$name" = big5p-iconv ] && [ "$python_name" = python3-big5plus ] || fail "packages $name, $python_name"
multiarch=${system_dir#/usr/lib/}
multiarch=${multiarch%/gconv}

# What the package holds: the whole installed tree (the manual page
# compressed), the gconv module in the system directory with a fragment
# (never a gconv-modules of its own, which belongs to the C library), the
# copyright file and changelog Debian asks for, and the maintainer scripts.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
for f in /usr/bin/big5p-iconv /usr/share/man/man1/big5p-iconv.1.gz \
         "/usr/share/doc/$name/copyright" "/usr/share/doc/$name/changelog.Debian.gz" \
         "/usr/lib/$multiarch/iconv/BIG5+%UCS-2BE.so" "/usr/lib/$multiarch/iconv/UCS-2BE%BIG5+.so" \
         "/usr/lib/$multiarch/libbig5p_host.a" /usr/include/big5p/host.h \
         "/usr/lib/$multiarch/pkgconfig/big5p-host.pc" \
         "$system_dir/BIG5PLUS.so" "$system_dir/gconv-modules.d/big5plus.conf"; do
  grep -qxF "$f" "$work/contents" || fail "not in the package: $f"
done
# The ICU converter, where the package's build found makeconv.
icu_cnv=""
if command -v makeconv >/dev/null; then
  icu_cnv=$(grep -x '/usr/share/big5p-iconv/icu/icudt[0-9]*[lb]/big5plus.cnv' "$work/contents") ||
    fail "the ICU converter is not in the package"
fi
! grep -qxF "$system_dir/gconv-modules" "$work/contents" || fail "the package ships $system_dir/gconv-modules"
# The Python codec's package: the package in Debian's dist-packages, its
# own copyright and changelog, and nothing of the other package.
python_ext=$("${BIG5P_SYSTEM_PYTHON:-/usr/bin/python3}" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
dpkg-deb -c "$python_deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/python-contents"
for f in /usr/lib/python3/dist-packages/big5plus/__init__.py /usr/lib/python3/dist-packages/big5plus.pth \
         /usr/lib/python3/dist-packages/_big5plus_search.py \
         "/usr/lib/python3/dist-packages/big5plus/_codec$python_ext" \
         /usr/share/doc/python3-big5plus/copyright /usr/share/doc/python3-big5plus/changelog.Debian.gz; do
  grep -qxF "$f" "$work/python-contents" || fail "not in $python_name: $f"
done
! grep -v -e '^/usr/lib/python3/dist-packages/' -e '^/usr/share/doc/python3-big5plus/' -e '/$' \
  "$work/python-contents" || fail "$python_name holds more than the codec"
dpkg-deb -f "$python_deb" Depends | grep 'python3 (>= 3\.' >/dev/null || fail "$python_name does not depend on python3"
# The description names every module the package holds, in lines that
# start with one space (so that apt fills them to its width).
description=$(dpkg-deb -f "$deb" Description)
for m in $(grep -o '/iconv/[^/]*\.so$' "$work/contents" | sed 's|/iconv/||'); do
  grep -qF "$m" <<<"$(tr '\n' ' ' <<<"$description")" || fail "the description does not name $m"
done
! grep -q '^  ' <<<"$(tail -n +2 <<<"$description")" || fail "description lines start with two spaces"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -x './postinst' >/dev/null || fail "no postinst"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -x './postrm' >/dev/null || fail "no postrm"
# The modules as packaged (stripped) still export only their entry points
# and need only the C library.
dpkg-deb -x "$deb" "$work/unpacked"
for m in "BIG5+%UCS-2BE.so" "UCS-2BE%BIG5+.so"; do
  for what in needed exports; do
    python3 "$src/tests/module/check_module_file.py" "$what" "$work/unpacked/usr/lib/$multiarch/iconv/$m" ||
      fail "packaged $m: $what"
  done
done
printf 'BIG5+ \xa4\x40\xa4\xa4 \x81\x40\xfe\xfe\n' >"$work/text.big5p"
printf 'BIG5+ \xe4\xb8\x80\xe4\xb8\xad \xe8\x92\x88\xef\xbf\xbd\n' >"$work/text.utf8"
printf 'BIG5+ \xa4\x40\xa4\xa4 \x81\x40\n' >"$work/written.big5p"
printf 'BIG5+ \xe4\xb8\x80\xe4\xb8\xad \xe8\x92\x88\n' >"$work/written.utf8"

# Whether the system's own package manager is at work: a lock held on the
# system's dpkg lock files, or a half-done run. (Another run of this test
# works in overlays of its own, where dpkg locks copies of those files, with
# other device and inode numbers: it does not count, so that runs beside
# each other do not wait for each other.)
system_package_manager_busy() {
  [ -n "$(ls -A /var/lib/dpkg/updates)" ] && return 0
  python3 - <<'PY'
import os, sys
ids = set()
for path in ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock"):
    try:
        st = os.stat(path)
    except FileNotFoundError:
        continue
    ids.add("%02x:%02x:%d" % (os.major(st.st_dev), os.minor(st.st_dev), st.st_ino))
with open("/proc/locks") as f:
    held = {w for line in f for w in line.split() if w.count(":") == 2}
sys.exit(0 if ids & held else 1)
PY
}

export work system_dir deb name python_deb python_name src icu_cnv
# The overlays show the system as it is while the test runs. While a
# package manager is at work on it, dpkg in the overlay finds a half-done
# run and refuses (exit 75): then wait until it is done and start again.
for attempt in 1 2 3 4 5; do
  for _ in $(seq 300); do
    system_package_manager_busy || break
    sleep 1
  done
  rm -rf "${work:?}/usr" "${work:?}/var" "${work:?}/etc"
  for d in usr var etc; do mkdir -p "$work/$d/upper" "$work/$d/work"; done
  status=0
  env -u GCONV_PATH -u BIG5P_MODULE_DIR unshare --mount --propagation private bash -euo pipefail -c '
  fail() { echo "FAIL: $*"; exit 1; }
  for d in usr var etc; do
    mount -t overlay overlay -o "lowerdir=/$d,upperdir=$work/$d/upper,workdir=$work/$d/work" "/$d"
  done
  [ -z "$(ls -A /var/lib/dpkg/updates)" ] && [ -z "$(dpkg --audit)" ] || exit 75
  # A system with these packages installed for real: they go first, in the
  # overlays, so that the test starts from a system without them.
  for n in "$python_name" "$name"; do
    if dpkg -s "$n" >/dev/null 2>&1; then
      dpkg -P "$n" >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -P $n installed before"; }
    fi
  done
  cp "$system_dir/gconv-modules.cache" "$work/cache.before"
  ! iconv -f BIG5PLUS -t UTF-8 "$work/text.big5p" >/dev/null 2>&1 || fail "BIG5PLUS known before"

  # As the README says; what it depends on is installed already.
  apt-get install -y -q "$deb" "$python_deb" >>"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; fail "apt-get install $deb $python_deb"; }
  iconv -f BIG5PLUS -t UTF-8 "$work/text.big5p" | cmp - "$work/text.utf8" || fail "iconv -f BIG5PLUS"
  iconv -f UTF-8 -t BIG5-PLUS "$work/written.utf8" | cmp - "$work/written.big5p" || fail "iconv -t BIG5-PLUS"
  big5p-iconv -t UCS-2BE "$src/samples/sample.big5p" | cmp - "$src/samples/sample.ucs2be" || fail "big5p-iconv"
  LC_ALL=C.UTF-8 MANWIDTH=80 man big5p-iconv 2>/dev/null | grep big5p-iconv >/dev/null || fail "man big5p-iconv"
  [ "$(pkg-config --variable=moduledir big5p-host)" = "$(dirname "$system_dir")/iconv" ] ||
    fail "pkg-config moduledir"
  # A program built against the installed host library through pkg-config
  # converts with the installed modules.
  # shellcheck disable=SC2046
  c++ -std=c++17 "$src/tests/package/use_host.cpp" -o "$work/use_host" $(pkg-config --cflags --libs big5p-host) ||
    fail "a program with pkg-config big5p-host"
  [ "$("$work/use_host" A440)" = "4E00" ] || fail "the program built with the host library"
  # The system python3 has the codec, with no PYTHONPATH and no import.
  /usr/bin/python3 -c "print(b\"\\xa4\\x40\".decode(\"big5plus\"))" |
    cmp - <(printf "\xe4\xb8\x80\n") || fail "python3: decode big5plus"
  /usr/bin/python3 -c "import sys; sys.stdout.buffer.write(open(sys.argv[1], encoding=\"big5plus\").read().encode(\"big5plus\"))" \
    "$work/written.big5p" | cmp - "$work/written.big5p" || fail "python3: open with big5plus"
  # ICU programs, with the one line of set-up the README gives (this ICU
  # looks for converter files in ICU_DATA only).
  if [ -n "$icu_cnv" ]; then
    export ICU_DATA=/usr/share/big5p-iconv/icu
    if command -v uconv >/dev/null; then
      uconv -f big5plus -t UTF-8 "$work/text.big5p" | cmp - "$work/text.utf8" || fail "uconv -f big5plus"
    fi
    if command -v php >/dev/null && php -m | grep -x intl >/dev/null; then
      php -r "echo UConverter::transcode(file_get_contents(\$argv[1]), \"UTF-8\", \"big5plus\");" \
        "$work/text.big5p" | cmp - "$work/text.utf8" || fail "PHP intl with big5plus"
    fi
    if /usr/bin/python3 -c "import icu" 2>/dev/null; then
      /usr/bin/python3 -c "import icu, sys; sys.stdout.write(str(icu.UnicodeString(open(sys.argv[1], \"rb\").read(), \"big5plus\")))" \
        "$work/text.big5p" | cmp - "$work/text.utf8" || fail "PyICU with big5plus"
    fi
    unset ICU_DATA
  fi

  # The package of the C library ships a cache of its own: when it
  # replaces ours, the trigger on the directory rebuilds it.
  cp "$work/cache.before" "$system_dir/gconv-modules.cache"
  ! iconv -f BIG5PLUS -t UTF-8 "$work/text.big5p" >/dev/null 2>&1 || fail "cache not replaced"
  dpkg-trigger --no-await "$system_dir"
  dpkg --triggers-only --pending >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "triggers"; }
  iconv -f BIG5PLUS -t UTF-8 "$work/text.big5p" | cmp - "$work/text.utf8" || fail "after the trigger"

  apt-get remove -y -q "$name" "$python_name" >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "apt-get remove"; }
  ! /usr/bin/python3 -c "import big5plus" 2>/dev/null || fail "big5plus importable after removal"
  ! iconv -f BIG5PLUS -t UTF-8 "$work/text.big5p" >/dev/null 2>&1 || fail "BIG5PLUS known after removal"
  dpkg -P "$name" "$python_name" >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -P"; }
  for n in "$name" "$python_name"; do
    ! dpkg -s "$n" >/dev/null 2>&1 || fail "$n still known to dpkg"
    ! compgen -G "/var/lib/dpkg/info/$n.*" >/dev/null || fail "$n left in the database of dpkg"
  done
  cmp "$system_dir/gconv-modules.cache" "$work/cache.before" || fail "the cache differs after removal"
' || status=$?
  [ "$status" -eq 75 ] || break
  echo "the package manager of the system was at work; attempt $attempt again"
done
[ "$status" -eq 0 ] || exit "$status"
# Nothing of the package is left in /usr or /etc: their upper layers hold
# directories and, at most, the rebuilt cache (compared above).
# (Whiteouts, character devices, stand for files of packages installed
# before the test that it purged.)
left=$(cd "$work" && find usr/upper etc/upper -mindepth 1 ! -type d ! -type c \
         ! -path "usr/upper${system_dir#/usr}/gconv-modules.cache")
[ -z "$left" ] || fail "left behind: $left"
echo "the package installs, works and is removed without a trace"
