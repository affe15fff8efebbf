#!/usr/bin/env bash
# Installs what is missing, builds (Release, build/release) everything the
# README's examples use: the converter big5p-iconv, the conversion modules,
# the gconv module for the system iconv and the Python package. Says where
# they are, then converts the bundled sample samples/sample.big5p: with
# big5p-iconv to UCS-2BE into out/sample.ucs2be and to UTF-8 on the
# terminal, with the system iconv through the gconv module (GCONV_PATH)
# to UTF-8 and back, and with ICU's uconv through the ICU converter
# big5plus.cnv (ICU_DATA) the same way. BIG5P_JOBS sets the build's
# parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# The targets of these folders: the converter, every module, the gconv
# module, the ICU converter (built where makeconv is found), and the Python
# package.
targets=(tools/all modules/all gconv/all icu/all)
[ ! -f python/CMakeLists.txt ] || targets+=(python/all)
cmake --build "$build" -j "${BIG5P_JOBS:-$(nproc)}" --target "${targets[@]}"

echo
echo "Built:"
echo "  converter        $build/tools/big5p-iconv"
for m in "$build"/lib/iconv/*.so; do
  echo "  module           $m"
done
echo "  gconv module     $build/lib/gconv/BIG5PLUS.so (with $build/lib/gconv/gconv-modules)"
[ ! -d "$build/python/big5plus" ] || echo "  Python package   $build/python/big5plus (PYTHONPATH=$build/python)"
icu_cnv=$(compgen -G "$build/lib/icu/*/big5plus.cnv" || true)
[ -z "$icu_cnv" ] || echo "  ICU converter    $icu_cnv (ICU_DATA=$build/lib/icu)"
echo "Use them with:"
echo "  export BIG5P_MODULE_DIR=\$PWD/$build/lib/iconv   # for big5p-iconv"
echo "  export GCONV_PATH=\$PWD/$build/lib/gconv         # for the system iconv"
[ -z "$icu_cnv" ] || echo "  export ICU_DATA=\$PWD/$build/lib/icu             # for ICU's programs (uconv, PHP intl, PyICU)"
echo

export BIG5P_MODULE_DIR="$PWD/$build/lib/iconv"
tool=$build/tools/big5p-iconv
mkdir -p out
"$tool" -t UCS-2BE -o out/sample.ucs2be samples/sample.big5p
echo "samples/sample.big5p -> out/sample.ucs2be ($(wc -c <out/sample.ucs2be) bytes)"
if cmp -s out/sample.ucs2be samples/sample.ucs2be; then
  echo "out/sample.ucs2be matches the expected output samples/sample.ucs2be"
else
  echo "out/sample.ucs2be differs from samples/sample.ucs2be" >&2
  exit 1
fi
echo "The sample as UTF-8:"
"$tool" -t UTF-8 samples/sample.big5p

export GCONV_PATH="$PWD/$build/lib/gconv"
iconv -f BIG5PLUS -t UTF-8 samples/sample.big5p >out/sample.utf8
if cmp -s out/sample.utf8 samples/sample.utf8; then
  echo "iconv -f BIG5PLUS -t UTF-8 samples/sample.big5p matches samples/sample.utf8"
else
  echo "iconv -f BIG5PLUS -t UTF-8 samples/sample.big5p differs from samples/sample.utf8" >&2
  exit 1
fi
iconv -f UTF-8 -t BIG5PLUS samples/sample.utf8 >out/sample.big5p
if cmp -s out/sample.big5p samples/sample.big5p; then
  echo "iconv -f UTF-8 -t BIG5PLUS samples/sample.utf8 gives samples/sample.big5p back"
else
  echo "iconv -f UTF-8 -t BIG5PLUS samples/sample.utf8 differs from samples/sample.big5p" >&2
  exit 1
fi

if [ -z "$icu_cnv" ]; then
  echo "No ICU converter in this build: makeconv (icu-devtools) was not found, or BIG5P_BUILD_ICU is OFF"
  exit 0
fi
export ICU_DATA="$PWD/$build/lib/icu"
uconv -f big5plus -t UTF-8 samples/sample.big5p >out/sample.icu.utf8
if cmp -s out/sample.icu.utf8 samples/sample.utf8; then
  echo "uconv -f big5plus -t UTF-8 samples/sample.big5p matches samples/sample.utf8"
else
  echo "uconv -f big5plus -t UTF-8 samples/sample.big5p differs from samples/sample.utf8" >&2
  exit 1
fi
uconv -f UTF-8 -t big5plus samples/sample.utf8 >out/sample.icu.big5p
if cmp -s out/sample.icu.big5p samples/sample.big5p; then
  echo "uconv -f UTF-8 -t big5plus samples/sample.utf8 gives samples/sample.big5p back"
else
  echo "uconv -f UTF-8 -t big5plus samples/sample.utf8 differs from samples/sample.big5p" >&2
  exit 1
fi
