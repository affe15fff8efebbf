#!/usr/bin/env bash
# The WebAssembly build and its tests: the JavaScript package under Node's
# test runner (tests/web/*.test.mjs) and the converter page in headless
# chromium through puppeteer-core (tests/web/browser.test.mjs; chromium from
# the PATH, or BIG5P_CHROMIUM). Usage: scripts/test-web.sh [build directory].
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/wasm}
scripts/build-wasm.sh "$build"
node "$build/wasm/big5plus_kernel_test.js"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node --test tests/web/
