#!/usr/bin/env bash
# Builds the native target and runs the benchmarks: every case ten times, reporting the
# mean, median and spread of each.  Extra arguments go to the benchmark program, e.g.
#   scripts/bench.sh --benchmark_filter='MiiRead|EepromReadByte'
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target velmar3_bench velmar3 >/dev/null
exec build/native/bench/velmar3_bench --benchmark_repetitions=10 \
  --benchmark_display_aggregates_only=true "$@"
