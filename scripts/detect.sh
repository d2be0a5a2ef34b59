#!/usr/bin/env bash
# Builds the native target and runs the detection on the built-in sample machine.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
exec build/native/velmar3 detect "$@"
