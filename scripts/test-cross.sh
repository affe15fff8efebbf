#!/usr/bin/env bash
# Cross builds for other processors: s390x (big-endian) and aarch64, each
# with Debian's cross compiler, GoogleTest built from Debian's sources, and
# its tests that need nothing but their own process (the label in_process)
# run under qemu-user. The rest start other programs of the target (child
# processes, death tests) or run host tools on the target's files, which
# the emulator cannot do; they run in the native build. The builds leave out
# what has no target library here (benchmarks, ICU, the Python codec).
#
#   scripts/test-cross.sh [--build-only | --left-out] [processor...]
#
# Processors: s390x aarch64 (the default: both). --build-only configures and
# builds; --left-out prints how many tests of a built tree do not run under
# the emulator. BIG5P_JOBS sets the parallelism (default: every CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${BIG5P_JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "test-cross.sh: BIG5P_JOBS must be a positive number" >&2; exit 2; }
mode=all
case ${1:-} in
  --build-only) mode=build; shift ;;
  --left-out) mode=left-out; shift ;;
  -*) echo "test-cross.sh: unknown option $1" >&2; exit 2 ;;
esac
arches=("$@")
((${#arches[@]})) || arches=(s390x aarch64)

count() { ctest --test-dir "build/$1" -N "${@:2}" | sed -n 's/^Total Tests: //p'; }
left_out() { echo $(($(count "$1") - $(count "$1" -L in_process))); }

for arch in "${arches[@]}"; do
  toolchain=cmake/toolchains/$arch-linux-gnu.cmake
  [ -f "$toolchain" ] || { echo "test-cross.sh: no toolchain file $toolchain" >&2; exit 2; }
  if [[ $mode == left-out ]]; then
    left_out "$arch"
    continue
  fi
  cmake -S . -B "build/$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBIG5P_GTEST_SOURCE=/usr/src/googletest \
    -DBIG5P_BUILD_BENCH=OFF -DBIG5P_BUILD_PYTHON=OFF -DBIG5P_BUILD_ICU=OFF
  cmake --build "build/$arch" -j "$jobs"
  [[ $mode == build ]] && continue
  echo "test-cross.sh: $arch: $(left_out "$arch") tests left out under qemu-user: they start" \
       "another program of the target or run host tools on its files (they run in the native build)"
  ctest --test-dir "build/$arch" --output-on-failure -j "$jobs" -L in_process --no-tests=error
done
