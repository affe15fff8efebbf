#!/usr/bin/env bash
# Installs what is missing, builds the project (Release, build/release), and
# converts the bundled sample samples/sample.big5p with big5p-iconv: to UCS-2BE
# into out/sample.ucs2be, and to UTF-8 on the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target big5p-iconv

export BIG5P_MODULE_DIR="$PWD/build/release/lib/iconv"
tool=build/release/tools/big5p-iconv
mkdir -p out
"$tool" -o out/sample.ucs2be samples/sample.big5p
echo "samples/sample.big5p -> out/sample.ucs2be ($(wc -c <out/sample.ucs2be) bytes)"
if cmp -s out/sample.ucs2be samples/sample.ucs2be; then
  echo "out/sample.ucs2be matches the expected output samples/sample.ucs2be"
else
  echo "out/sample.ucs2be differs from samples/sample.ucs2be" >&2
  exit 1
fi
echo "The sample as UTF-8:"
"$tool" -t UTF-8 samples/sample.big5p
