#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzzing build for a bounded time, starting
# from its committed corpus (tests/fuzz/corpus/<target>/).
#
#   scripts/run-fuzz.sh <build-dir> <seconds-per-target> [libFuzzer options...]
#
# New inputs go to <build-dir>/fuzz/<target>/corpus, never into the source
# tree: each target runs in <build-dir>/fuzz/<target>/, so whatever libFuzzer
# writes into its current directory (fuzz-N.log of -jobs, crash files) lands
# there too. A crash, a sanitizer report or a failed check stops the target and
# fails the script; the reproducer is left in <build-dir>/fuzz/<target>/ and
# belongs in tests/fuzz/corpus/<target>/ once the fault is fixed, where the
# corpus replay test keeps it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:?build directory}")
src=$PWD
seconds=${2:?seconds per target}
shift 2

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

targets=()
for binary in "$build"/tests/fuzz/fuzz_*; do
  name=$(basename "$binary")
  [[ -x $binary && $name != *_replay ]] && targets+=("$name")
done
if ((${#targets[@]} == 0)); then
  echo "run-fuzz: no fuzz targets in $build/tests/fuzz (configure with -DBIG5P_FUZZ=ON)" >&2
  exit 1
fi

# The module targets and fuzz_gconv (the gconv module is built from the
# same code) run once per CPU level of the run kernels (BIG5P_CPU_LEVEL),
# sharing its time between them; fuzz_levels runs every level the machine
# has in each of its runs.
# (the levels' one list: modules/cpu_levels.def)
mapfile -t levels < <(sed -n 's/^BIG5P_CPU_LEVEL(\([a-z0-9_]*\),.*/\1/p' "$src/modules/cpu_levels.def")
((${#levels[@]} > 0)) || { echo "run-fuzz: no CPU levels in modules/cpu_levels.def" >&2; exit 1; }
runs=()
for name in "${targets[@]}"; do
  if [[ $name == fuzz_module* || $name == fuzz_gconv ]]; then
    for level in "${levels[@]}"; do runs+=("$name:$level"); done
  else
    runs+=("$name:")
  fi
done

# The module targets (one per pair of the list) share the time of four
# targets, so that a pair more makes each of their runs shorter, not the
# whole run longer; fuzz_levels holds every pair's kernels in each of its
# runs.
modules=0
for name in "${targets[@]}"; do [[ $name == fuzz_module_* ]] && modules=$((modules + 1)); done
module_seconds=$seconds
((modules > 4)) && module_seconds=$(((4 * seconds + modules - 1) / modules))

for run in "${runs[@]}"; do
  name=${run%%:*}
  level=${run#*:}
  time=$seconds
  [[ $name == fuzz_module_* ]] && time=$module_seconds
  [[ -n $level ]] && time=$(((time + ${#levels[@]} - 1) / ${#levels[@]}))
  work="$build/fuzz/$name${level:+-$level}"
  # (a pair just added to the list has no committed corpus yet)
  committed=()
  [[ -d $src/tests/fuzz/corpus/$name ]] && committed=("$src/tests/fuzz/corpus/$name")
  mkdir -p "$work/corpus"
  echo "run-fuzz: $name${level:+ at CPU level $level} for ${time}s"
  if ! (cd "$work" && BIG5P_CPU_LEVEL=$level "$build/tests/fuzz/$name" -max_total_time="$time" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" "$@" \
      "$work/corpus" "${committed[@]}") > "$work/log" 2>&1; then
    tail -n 60 "$work/log" >&2
    echo "run-fuzz: $name found a fault; reproducer in $work/ (log: $work/log)" >&2
    exit 1
  fi
  # (with -jobs or -fork the workers' figures are in their own logs)
  grep -E '^#[0-9]+.*(DONE|cov:)' "$work/log" | tail -n 1 || true
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$work/log" || true
done
