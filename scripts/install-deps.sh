#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine. Only
# packages that are missing are installed. --plot adds what the benchmark's
# charts need (scripts/bench.sh --plot).
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev llvm-14 libgtest-dev libgmock-dev
          libbenchmark-dev libicu-dev gettext python3 valgrind man-db groff-base pkg-config)
packages+=(libxml2-utils vim git)  # real programs using the system iconv (tests/programs)
packages+=(xxd)  # the README shows BIG5+ output as hex (it is not UTF-8)
packages+=(dpkg-dev)  # dpkg-shlibdeps, for the Debian package's dependencies (cpack)
packages+=(lintian)  # the Debian package's policy check (tests/package)
packages+=(python3-dev python3-pytest python3-setuptools python3-wheel python3-venv python3-pip)  # Python codec package: build, pip install in a venv, tests
packages+=(libpython3.11-testsuite)  # CPython's CJK codec test support, run against the Python codec (tests/python)
packages+=(python3-hypothesis)  # property tests of the Python codec (tests/python)
packages+=(python3-distributed)  # Dask's distributed scheduler: workers that find the Python codec by name (tests/python)
packages+=(icu-devtools)  # makeconv: the ICU converter big5plus.cnv (icu/); uconv
packages+=(php-cli php-intl python3-icu)  # ICU programs reading and writing BIG5+ (tests/icu)
packages+=(emscripten node-acorn nodejs chromium)  # the WebAssembly build, the JavaScript package and the converter page's browser test (tests/web)
# npm comes with nodejs where nodejs is not Debian's own; Debian's is a package of its own.
command -v npm >/dev/null || packages+=(npm)
# Cross builds run under the emulator (scripts/test-cross.sh): s390x, aarch64
packages+=(g++-s390x-linux-gnu g++-aarch64-linux-gnu qemu-user-static googletest)
for arg in "$@"; do
  case $arg in
    --plot) packages+=(python3-matplotlib) ;;  # scripts/plot_bench.py
    *) echo "install-deps: unknown argument $arg (known: --plot)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # While another package manager holds dpkg's or apt's lock, wait for it,
  # up to BIG5P_APT_LOCK_TIMEOUT seconds in all (default 600), instead of
  # failing at once; then say so.
  timeout=${BIG5P_APT_LOCK_TIMEOUT:-600}
  [[ $timeout =~ ^[0-9]+$ ]] ||
    { echo "install-deps: BIG5P_APT_LOCK_TIMEOUT must be a number of seconds" >&2; exit 2; }
  deadline=$((SECONDS + timeout))
  errors=$(mktemp)
  trap 'rm -f "$errors"' EXIT
  apt_get() {
    local status
    while :; do
      status=0
      LC_ALL=C $sudo apt-get -o "DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))" \
        "$@" 2>"$errors" || status=$?
      if ((status != 0)) && grep -q 'Could not get lock' "$errors" && ((SECONDS < deadline)); then
        sleep 5
        continue
      fi
      cat "$errors" >&2
      if ((status != 0)) && grep -q 'Could not get lock' "$errors"; then
        echo "install-deps: another package manager still holds the lock after ${timeout}s;" \
             "run this again once it is done (BIG5P_APT_LOCK_TIMEOUT sets the wait)" >&2
      fi
      return "$status"
    done
  }
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
