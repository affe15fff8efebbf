#!/usr/bin/env bash
# The Debian packages from scripts/package.sh (big5p-iconv and
# python3-big5plus) pass lintian without an error or a warning; the
# informational tags are printed, not failed on.
# Skipped (exit 77) where lintian is not installed (scripts/install-deps.sh
# installs it).
# Usage: lintian_test.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
src=$1 package_build=$2
command -v lintian >/dev/null || { echo "SKIP: lintian is not installed"; exit 77; }

made=$(BIG5P_NO_INSTALL_DEPS=1 BIG5P_JOBS=${BIG5P_JOBS:-2} "$src/scripts/package.sh" "$package_build")
mapfile -t debs < <(tail -n 2 <<<"$made")
[ "${#debs[@]}" -eq 2 ] || { echo "FAIL: not two packages: $made"; exit 1; }
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || { echo "FAIL: no package: $deb"; exit 1; }
done
status=0
report=$(lintian --display-info --fail-on error,warning "${debs[@]}" 2>&1) || status=$?
printf '%s\n' "$report"
if [ "$status" -ne 0 ] || grep -q '^[EW]: ' <<<"$report"; then
  echo "FAIL: lintian reports errors or warnings on ${debs[*]} (exit status $status)"
  exit 1
fi
echo "lintian: no error or warning on $(basename -a "${debs[@]}" | tr '\n' ' ')"
