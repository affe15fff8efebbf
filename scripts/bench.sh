#!/usr/bin/env bash
# Builds a Release tree and runs the benchmark: our module against the system
# iconv, ICU and (where cargo and Debian's encoding_rs crate are available)
# encoding_rs. Arguments go to big5p_bench; see `scripts/bench.sh --help`.
# The figures are also written as JSON to bench/results/latest.json.
# --plot (taken here, not passed on) then draws a bar chart of each group
# from that JSON (or the --json file) with scripts/plot_bench.py, as PNG and
# SVG in bench/results/charts (BIG5P_PLOT_DIR names another directory).
# `scripts/bench.sh --converter [ARGS]` runs big5p_converter_bench instead:
# big5p-iconv against one bulk module call over the same bytes (ARGS go to it).
# `scripts/bench.sh --forms [ARGS]` runs big5p_forms_bench: the pairs of BIG5+
# and the Unicode forms at every CPU level against the UCS-2BE pairs and
# their own plain loops, same run.
set -euo pipefail
cd "$(dirname "$0")/.."
program=big5p_bench
if [ "${1:-}" = "--converter" ]; then
  shift
  program=big5p_converter_bench
elif [ "${1:-}" = "--forms" ]; then
  shift
  program=big5p_forms_bench
fi
plot=0
json=bench/results/latest.json
args=()
expect_json=0
for arg in "$@"; do
  if ((expect_json)); then
    json=$arg
    expect_json=0
  fi
  case $arg in
    --plot) plot=1; continue ;;
    --json) expect_json=1 ;;
  esac
  args+=("$arg")
done
set -- ${args[@]+"${args[@]}"}
if ((plot)); then scripts/install-deps.sh --plot; else scripts/install-deps.sh; fi
build=${BIG5P_BENCH_BUILD_DIR:-build/bench}

# The encoding_rs peer: Debian's crate sources, built offline with cargo.
export PATH="$PATH:$HOME/.cargo/bin"
crate_present() { compgen -G "/usr/share/cargo/registry/encoding_rs-*" >/dev/null; }
if command -v cargo >/dev/null && ! crate_present; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    librust-encoding-rs-dev >/dev/null 2>&1 || true
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBIG5P_BUILD_TESTS=OFF \
  -DBIG5P_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target "$program" -j "${BIG5P_JOBS:-$(nproc)}"

if [ "$program" != big5p_bench ]; then
  :  # the converter's benchmark has no encoding_rs peer
elif ! command -v cargo >/dev/null; then
  echo "bench: cargo not found: encoding_rs is skipped"
elif ! crate_present; then
  echo "bench: librust-encoding-rs-dev is not installed: encoding_rs is skipped"
elif ! cmake --build "$build" --target bench_encoding_rs; then
  echo "bench: the encoding_rs peer did not build: it is skipped"
fi

# All cases run on one CPU (BIG5P_BENCH_CPU, default the last one this
# process may run on, so that a caller's `taskset` is honoured), so that none
# gains or loses by being moved between CPUs while it is timed.
allowed_cpus() {  # the CPU list of this process, e.g. 0-3,8
  local list
  list=$(awk '/^Cpus_allowed_list:/ {print $2}' /proc/self/status 2>/dev/null || true)
  [ -n "$list" ] || list=$(taskset -cp $$ 2>/dev/null | sed -n 's/.*list: *//p')
  echo "$list"
}
cpu=${BIG5P_BENCH_CPU:-}
if [ -z "$cpu" ]; then
  cpu=$(allowed_cpus)
  cpu=${cpu##*,}
  cpu=${cpu##*-}
  [ -n "$cpu" ] || cpu=none
fi
run=("$build/bench/$program" "$@")
if command -v taskset >/dev/null && [ "$cpu" != "none" ]; then
  echo "bench: running on CPU $cpu (BIG5P_BENCH_CPU=none to leave it to the scheduler)"
  run=(taskset -c "$cpu" "${run[@]}")
fi
((plot)) || exec "${run[@]}"
"${run[@]}"
# Debian's python3, whose matplotlib python3-matplotlib is.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" scripts/plot_bench.py --json "$json" --out "${BIG5P_PLOT_DIR:-bench/results/charts}"
