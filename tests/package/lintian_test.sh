#!/usr/bin/env bash
# The Debian package from scripts/package.sh passes lintian without an
# error; warnings and the informational tags are printed, not failed on.
# Skipped (exit 77) where lintian is not installed (scripts/install-deps.sh
# installs it).
# Usage: lintian_test.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
src=$1 package_build=$2
command -v lintian >/dev/null || { echo "SKIP: lintian is not installed"; exit 77; }

deb=$(BIG5P_NO_INSTALL_DEPS=1 BIG5P_JOBS=${BIG5P_JOBS:-2} "$src/scripts/package.sh" "$package_build" | tail -n 1)
[ -f "$deb" ] || { echo "FAIL: no package: $deb"; exit 1; }
status=0
report=$(lintian --display-info --fail-on error "$deb" 2>&1) || status=$?
printf '%s\n' "$report"
if [ "$status" -ne 0 ] || grep -q '^E: ' <<<"$report"; then
  echo "FAIL: lintian reports errors on $deb (exit status $status)"
  exit 1
fi
echo "lintian: no error on $(basename "$deb")"
