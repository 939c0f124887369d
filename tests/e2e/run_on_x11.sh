#!/bin/bash
# Runs a Qt test program on a real X server (Xvfb) with the xcb platform,
# for what only X11 shows (window ids), and passes on its exit status.
# Usage: run_on_x11.sh PROGRAM [TEST ARGUMENTS...]
set -euo pipefail

program=$1
shift
work=$(mktemp -d)
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A free display: Xvfb reports the number it took.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 10 display <&"$fd" || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }

status=0
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$program" "$@" || status=$?
exit "$status"
