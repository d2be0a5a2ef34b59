#!/bin/sh
# Runs a Windows program under Wine in a virtual X display, in a Wine prefix of its own (the
# headless test prefix keeps a wine server that has no display).
#
#   run_under_xvfb.sh PREFIX PROGRAM [ARG ...]
#
# Exit status: the program's, or 77 (a skipped test) when xvfb-run is not installed.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run not found: install xvfb and xauth (scripts/bootstrap.sh) to run this test"
    exit 77
fi
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

exec xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    if [ ! -f "$WINEPREFIX/.velmar3-ready" ]; then
        wineboot -i </dev/null >/dev/null 2>&1 || exit 1
        touch "$WINEPREFIX/.velmar3-ready"
    fi
    wine "$@" </dev/null
    status=$?
    # The wine server must not outlive the display it was started on.
    wineserver -w
    exit $status
' run_under_xvfb "$@"
