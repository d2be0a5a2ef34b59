#!/usr/bin/env bash
# Regenerates docs/img/options-dialog.png: the library's IDD_OPTIONS dialog as the network
# setup shows it, with sample words in place of its names, under Wine in a virtual X
# display.
#
#   scripts/dialog-screenshot.sh [BUILD_DIR] [OUTPUT.png]
#
# BUILD_DIR is a Windows build (default build/windows, configured and built here when it
# has no options_dialog.exe yet).  Needs xvfb-run, xauth and imagemagick's import
# (scripts/bootstrap.sh installs them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/windows}"
output="${2:-$root/docs/img/options-dialog.png}"

for tool in xvfb-run xauth import wine; do
    command -v "$tool" >/dev/null || { echo "dialog-screenshot: $tool not found (run scripts/bootstrap.sh)" >&2; exit 1; }
done
if [ ! -f "$build/options_dialog.exe" ]; then
    if [ "$build" = "$root/build/windows" ]; then
        (cd "$root" && cmake --preset windows >/dev/null && cmake --build --preset windows --target options_dialog >/dev/null)
    else
        echo "dialog-screenshot: $build/options_dialog.exe not found; build the windows preset there first" >&2
        exit 1
    fi
fi
build="$(cd "$build" && pwd)"
mkdir -p "$(dirname "$output")"
output="$(cd "$(dirname "$output")" && pwd)/$(basename "$output")"

# A prefix of its own: the tests' headless prefix keeps a wine server without a display.
export WINEPREFIX="$build/wineprefix-screenshot"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export VELMAR3_BUILD="$build" VELMAR3_WORK="$work" VELMAR3_OUTPUT="$output"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -u
    cd "$VELMAR3_BUILD"
    if [ ! -f "$WINEPREFIX/.velmar3-ready" ]; then
        wineboot -i </dev/null >/dev/null 2>&1 || exit 1
        touch "$WINEPREFIX/.velmar3-ready"
    fi
    # With no window manager in the display, Wine draws the frame and caption itself.
    wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
    stop="$(winepath -w "$VELMAR3_WORK/stop" 2>/dev/null)"
    wine options_dialog.exe --hold "$stop" </dev/null >"$VELMAR3_WORK/out" 2>&1 &
    program=$!
    for _ in $(seq 1 300); do
        grep -q "^ready" "$VELMAR3_WORK/out" && break
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    status=1
    if read -r _ left top right bottom < <(tr -d "\r" <"$VELMAR3_WORK/out" | grep "^ready"); then
        sleep 1  # let the dialog paint
        import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
            "$VELMAR3_OUTPUT" && status=0
    fi
    touch "$VELMAR3_WORK/stop"
    wait "$program" || status=1
    wineserver -w
    [ "$status" -eq 0 ] || cat "$VELMAR3_WORK/out" >&2
    exit "$status"
'
echo "dialog-screenshot: wrote $output"
