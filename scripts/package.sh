#!/usr/bin/env bash
# Builds the Debian package: configures BUILD_DIR (default build/package)
# for the system (prefix /usr; no tests, benchmarks or Python package),
# builds it and runs `cpack -G DEB` there. Prints the path of the .deb on
# its last line. BIG5P_NO_INSTALL_DEPS=1 skips scripts/install-deps.sh;
# BIG5P_JOBS sets the build's parallelism.
# Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$src/build/package}")
[ -n "${BIG5P_NO_INSTALL_DEPS:-}" ] || "$src/scripts/install-deps.sh"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBIG5P_BUILD_TESTS=OFF -DBIG5P_BUILD_BENCH=OFF -DBIG5P_BUILD_PYTHON=OFF >/dev/null
cmake --build "$build" -j "${BIG5P_JOBS:-$(nproc)}" >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "cpack made no single .deb" >&2
  exit 1
fi
echo "${debs[0]}"
