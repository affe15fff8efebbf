#!/usr/bin/env bash
# package.deb_install on a system where the packages are installed for real
# already (a developer's machine, or one shared with a run that installed
# them): in a private mount namespace whose /usr, /var and /etc are
# overlays with the packages installed in them, the test must pass as it
# does on a clean system (it takes them out in its own overlays first).
# Skipped (exit 77) without root or where no overlay in a private mount
# namespace can be made.
# Usage: deb_over_installed_test.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
src=$1 package_build=$2
[ "$(id -u)" -eq 0 ] || { echo "SKIP: installing a package needs root"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/probe/upper" "$work/probe/work"
unshare --mount --propagation private mount -t overlay overlay \
  -o "lowerdir=/usr,upperdir=$work/probe/upper,workdir=$work/probe/work" /usr 2>/dev/null ||
  { echo "SKIP: no overlay in a private mount namespace"; exit 77; }
made=$(BIG5P_NO_INSTALL_DEPS=1 BIG5P_JOBS=${BIG5P_JOBS:-2} "$src/scripts/package.sh" "$package_build")
mapfile -t debs < <(tail -n 2 <<<"$made")
[ "${#debs[@]}" -eq 2 ] || { echo "FAIL: not two packages: $made"; exit 1; }
for d in usr var etc; do mkdir -p "$work/$d/upper" "$work/$d/work"; done
export work src package_build
env -u GCONV_PATH unshare --mount --propagation private bash -euo pipefail -c '
  for d in usr var etc; do
    mount -t overlay overlay -o "lowerdir=/$d,upperdir=$work/$d/upper,workdir=$work/$d/work" "/$d"
  done
  apt-get install -y -q "$@" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; echo "FAIL: apt-get install"; exit 1; }
  iconv -f BIG5PLUS -t UTF-8 </dev/null || { echo "FAIL: BIG5PLUS not installed here"; exit 1; }
  bash "$src/tests/package/deb_install_test.sh" "$src" "$package_build"
' installed "${debs[@]}"
