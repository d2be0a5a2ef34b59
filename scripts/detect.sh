#!/usr/bin/env bash
# Builds the native target and runs the detection on the built-in sample machine.  The
# build is quiet when it works; when it fails, its whole output (the compiler's errors)
# goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
quietly() {
    local out
    if ! out=$("$@" 2>&1); then
        printf '%s\n' "$out" >&2
        echo "detect.sh: $* failed" >&2
        exit 1
    fi
}
quietly cmake --preset native
quietly cmake --build --preset native
exec build/native/velmar3 detect "$@"
