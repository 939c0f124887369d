#!/bin/bash
# Runs a Qt test program on a real X server (Xvfb) with the xcb platform,
# for what only X11 shows (window ids), and passes on its exit status.
# Usage: run_on_x11.sh PROGRAM [TEST ARGUMENTS...]
set -euo pipefail

program=$1
shift
source "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"
begin_session

start_xvfb "$work/xvfb.log"

status=0
QT_QPA_PLATFORM=xcb "$program" "$@" || status=$?
exit "$status"
