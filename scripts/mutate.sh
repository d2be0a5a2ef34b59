#!/usr/bin/env bash
# Plants each fault of tests/mutation/faults.txt in a scratch copy of the tree, one at a
# time, and runs the native suite after each; fails when any fault goes uncaught.
# Arguments go to tests/tools/mutate.py (-j N scratch copies, --only N, --check).
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 tests/tools/mutate.py "$@"
