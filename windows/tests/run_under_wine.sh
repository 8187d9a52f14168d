#!/usr/bin/env bash
# Runs one Windows test program under Wine on a virtual display (Wine hangs without one).
#   run_under_wine.sh --fresh-prefix        make the Wine prefix anew
#   run_under_wine.sh PROGRAM.exe [ARG...]  run a program, then stop the prefix's Wine server
# WINEPREFIX names the prefix (the CTest set-up gives every run its own). Every step is bounded
# by a time-out: a hung Wine fails the test instead of the whole CI run.
set -euo pipefail

: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEPREFIX WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}"
# No prompt for the .NET and HTML engines: the programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

wine_program() {
    local name
    for name in wine64 /usr/lib/wine/wine64 wine; do
        if command -v "$name" >/dev/null 2>&1; then
            command -v "$name"
            return
        fi
    done
    echo "run_under_wine: wine64 is not installed (./dev setup installs it)" >&2
    exit 1
}
wineserver_program() {
    local name
    for name in wineserver /usr/lib/wine/wineserver; do
        if command -v "$name" >/dev/null 2>&1; then
            command -v "$name"
            return
        fi
    done
    echo "run_under_wine: wineserver is not installed" >&2
    exit 1
}

WINE="$(wine_program)"
WINESERVER="$(wineserver_program)"
export WINE WINESERVER

if [ "${1:-}" = "--fresh-prefix" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec timeout --kill-after=10 240 xvfb-run -a -s "-screen 0 1280x1024x24" \
        bash -c '"$WINE" wineboot -i >/dev/null 2>&1; "$WINESERVER" -w'
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "run_under_wine: no Wine prefix at $WINEPREFIX (run with --fresh-prefix first)" >&2
    exit 1
fi

# The program's exit code is kept; the server is stopped before the display goes away.
exec timeout --kill-after=10 "${NAVIRA_WINE_TIMEOUT:-240}" xvfb-run -a \
    -s "-screen 0 1280x1024x24" bash -c '
        status=0
        "$WINE" "$@" || status=$?
        "$WINESERVER" -k >/dev/null 2>&1 || true
        exit $status' run_under_wine "$@"
