#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine. Only
# packages that are missing are installed.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev llvm-14 libgtest-dev libgmock-dev
          libbenchmark-dev libicu-dev gettext python3 valgrind man-db groff-base pkg-config)
packages+=(libxml2-utils vim git)  # real programs using the system iconv (tests/programs)
packages+=(dpkg-dev)  # dpkg-shlibdeps, for the Debian package's dependencies (cpack)
packages+=(python3-dev python3-pytest python3-setuptools python3-wheel python3-venv python3-pip)  # Python codec package: build, pip install in a venv, tests
packages+=(icu-devtools)  # makeconv: the ICU converter big5plus.cnv (icu/); uconv
packages+=(php-cli php-intl python3-icu)  # ICU programs reading and writing BIG5+ (tests/icu)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
