#!/usr/bin/env bash
# Builds the WebAssembly module with Debian's emscripten and puts it into the
# JavaScript package (js/big5plus/lib/engine_wasm.js, the module's bytes in
# base64) and the converter page (web/lib/). Usage: scripts/build-wasm.sh
# [build directory, default build/wasm].
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/wasm}
jobs=${BIG5P_JOBS:-$(nproc)}
# emscripten's optimizer needs acorn, which Debian installs for node here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBIG5P_BUILD_TESTS=OFF -DBIG5P_BUILD_BENCH=OFF -DBIG5P_BUILD_GCONV=OFF \
  -DBIG5P_BUILD_PYTHON=OFF -DBIG5P_BUILD_ICU=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target big5plus_wasm big5plus_kernel_test
node js/big5plus/tools/embed-wasm.mjs "$build/wasm/big5plus.wasm" js/big5plus/lib/engine_wasm.js
mkdir -p web/lib
cp js/big5plus/lib/*.js web/lib/
