#!/usr/bin/env bash
# Builds the project and runs every test: the ordinary build first, then the
# sanitizer builds and bounded fuzz runs. BIG5P_JOBS sets the parallelism of
# the builds and of ctest (default: every CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${BIG5P_JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "test.sh: BIG5P_JOBS must be a positive number" >&2; exit 2; }

# Each stage's outcome, printed at the end with a verdict, whatever stops
# the script; a test stage's line counts its tests, and every skipped test
# is listed with the reason it gave (scripts/test_summary.py).
stages=()
current=""
summary() {
  local status=$?
  [[ -n $current ]] && stages+=("$current: FAILED (status $status)")
  echo
  echo "test.sh: summary"
  printf '  %s\n' "${stages[@]}"
  if ((status == 0)); then echo "test.sh: verdict: PASS"; else echo "test.sh: verdict: FAIL"; fi
}
trap summary EXIT
stage() { current=$1; }
stage_done() {
  stages+=("$current: ${1:-passed}")
  current=""
}
# ctest over a build tree, its JUnit record summed up into the stage's line.
run_tests() {
  local dir=$1
  shift
  rm -f "$dir/ctest.xml"
  local status=0 text
  ctest --test-dir "$dir" --output-junit "$PWD/$dir/ctest.xml" "$@" || status=$?
  text=$(scripts/test_summary.py "$current" "$dir/ctest.xml") || true
  echo "$text"
  if ((status != 0)); then
    stages+=("$current: FAILED (${text##*: })")
    current=""
    exit "$status"
  fi
  stage_done "passed (${text##*: })"
}

stage "release build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
stage_done
stage "release tests"
run_tests build/release --output-on-failure -j "$jobs"

# The WebAssembly build, the JavaScript package and the converter page in
# headless chromium.
stage "web"
scripts/test-web.sh build/wasm
stage_done

# Cross builds for a big-endian and an ARM processor, their tests that need
# nothing but their own process run under qemu-user (scripts/test-cross.sh
# says why the others are left out there).
for arch in s390x aarch64; do
  stage "$arch cross build"
  scripts/test-cross.sh --build-only "$arch"
  stage_done
  stage "$arch tests under qemu-user ($(scripts/test-cross.sh --left-out "$arch") that start other programs left out)"
  run_tests "build/$arch" --output-on-failure -j "$jobs" -L in_process --no-tests=error
done

# Address and undefined-behaviour sanitizers (clang) over the whole build,
# module variants and the gconv adapter included, with the fuzz targets built
# alongside. Every report is fatal, so any finding fails its test and this
# script. The adapter's tests run the system iconv program with the
# sanitizer runtime preloaded (tests/gconv).
# llvm-14 brings the symbolizer that gives the reports file names and lines.
symbolizer=$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)
symbolize=${symbolizer:+:external_symbolizer_path=$symbolizer}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1$symbolize
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1$symbolize
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1$symbolize
sanitized=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang
           -DCMAKE_CXX_COMPILER=clang++ -DBIG5P_BUILD_BENCH=OFF)
stage "asan+ubsan build"
cmake -S . -B build/asan "${sanitized[@]}" -DBIG5P_FUZZ=ON -DBIG5P_SANITIZE=address,undefined
cmake --build build/asan -j "$jobs"
stage_done
stage "asan+ubsan tests"
run_tests build/asan --output-on-failure -j "$jobs"

# Thread sanitizer: the tests that convert from many threads at once.
stage "tsan build"
cmake -S . -B build/tsan "${sanitized[@]}" -DBIG5P_SANITIZE=thread -DBIG5P_BUILD_GCONV=OFF
cmake --build build/tsan -j "$jobs"
stage_done
stage "tsan tests"
run_tests build/tsan --output-on-failure -j "$jobs" -R 'Thread' --no-tests=error

# Bounded fuzzing of every fuzz target from its committed corpus.
stage "fuzzing"
scripts/run-fuzz.sh build/asan "${BIG5P_FUZZ_SECONDS:-60}"
stage_done "passed (every target from its corpus, ${BIG5P_FUZZ_SECONDS:-60} s each, no finding)"
