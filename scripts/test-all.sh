#!/usr/bin/env bash
# Builds every target and runs every test: the native suite, the same suite under the
# address and undefined-behaviour sanitizers, the Windows DLL and its tests under Wine, the
# mutation check (scripts/mutate.sh: every planted fault must fail the native suite), and
# then every fuzz target for a bounded time (scripts/fuzz.sh; FUZZ_SECONDS, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."

presets=(native sanitize windows)
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

status=0
for preset in "${presets[@]}"; do
  echo "== tests: $preset"
  ctest --preset "$preset" || status=1
done
echo "== mutation check"
./scripts/mutate.sh || status=1
echo "== fuzz targets"
# A fixed seed, so that what passed here passes on every machine.
FUZZ_SEED="${FUZZ_SEED:-1}" ./scripts/fuzz.sh "${FUZZ_SECONDS:-20}" || status=1
exit "$status"
