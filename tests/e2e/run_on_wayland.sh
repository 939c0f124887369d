#!/bin/bash
# Runs a Qt test program natively on Wayland (the wayland platform) under a
# headless compositor, weston, mutter or sway, and passes on its exit status.
# Usage: run_on_wayland.sh weston|mutter|sway PROGRAM [TEST ARGUMENTS...]
set -euo pipefail

compositor=$1
program=$2
shift 2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/x_session.sh"
begin_session

source "$here/../support/wayland_session.sh"
wayland_runtime "$work"
case "$compositor" in
weston) start_weston headless-backend.so desktop-shell.so "$work/compositor.log" ;;
mutter) start_mutter "$work/compositor.log" ;;
sway) start_sway "$work/compositor.log" ;;
*) fail "no such compositor: $compositor" ;;
esac

# Mesa's EGL driver, which the Wayland plugin loads, has no frame pointers:
# only the slow unwinder reaches the frames that the sanitizer build's leak
# suppressions name.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
fi
status=0
env -u DISPLAY QT_QPA_PLATFORM=wayland "$program" "$@" || status=$?
exit "$status"
