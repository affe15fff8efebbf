#!/usr/bin/env bash
# Builds the Debian packages: configures BUILD_DIR (default build/package)
# for the system (prefix /usr; no tests or benchmarks), builds it and runs
# `cpack -G DEB` there, which makes big5p-iconv and python3-big5plus (the
# Python codec, for Debian's python3). Prints the paths of the .debs on its
# last lines, big5p-iconv's first. BIG5P_NO_INSTALL_DEPS=1 skips scripts/install-deps.sh;
# BIG5P_JOBS sets the build's parallelism.
# Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$src/build/package}")
[ -n "${BIG5P_NO_INSTALL_DEPS:-}" ] || "$src/scripts/install-deps.sh"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBIG5P_BUILD_TESTS=OFF -DBIG5P_BUILD_BENCH=OFF -DBIG5P_BUILD_PYTHON=ON >/dev/null
cmake --build "$build" -j "${BIG5P_JOBS:-$(nproc)}" >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
main=$(compgen -G "$build/big5p-iconv_*.deb" || true)
python=$(compgen -G "$build/python3-big5plus_*.deb" || true)
if [ ! -f "$main" ] || [ ! -f "$python" ] || [ "$(compgen -G "$build/*.deb" | wc -l)" -ne 2 ]; then
  echo "cpack made other packages than big5p-iconv and python3-big5plus:" $(compgen -G "$build/*.deb") >&2
  exit 1
fi
echo "$main"
echo "$python"
