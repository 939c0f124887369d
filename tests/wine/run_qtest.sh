#!/bin/sh
# Runs a Qt test program of the Windows cross build under wine, on the
# offscreen platform with the DejaVu fonts. Wine hands no QT_* variable from
# Linux to a Windows program, so wine's command interpreter sets them and
# then starts the program; its exit status is the script's.
# Usage: run_qtest.sh PROGRAM.exe [ARGUMENT...]
set -eu

# Wine's drive Z: is the Linux root.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

program=$(windows_path "$(realpath "$1")")
shift
fonts=$(windows_path /usr/share/fonts/truetype/dejavu)
exec wine cmd /c "set QT_QPA_PLATFORM=offscreen&& set QT_QPA_FONTDIR=$fonts&& set QT_FORCE_STDERR_LOGGING=1&& $program $*"
