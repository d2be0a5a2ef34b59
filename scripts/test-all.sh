#!/usr/bin/env bash
# Builds both targets and runs every test: the native suite, then the Windows DLL and its
# tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in native windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

status=0
for preset in native windows; do
  echo "== tests: $preset"
  ctest --preset "$preset" || status=1
done
exit "$status"
